/*
 * Keeps the registered converter in one pointer, set by the base constructor and cleared by the
 * destructor; the free functions forward to it, so a converter must outlive the last conversion.
 */
#include "quobit/runtime/string_converter.h"

#include <cassert>

namespace quobit {

namespace {

string_converter* registered_converter = nullptr;

string_converter& registered()
{
    assert(registered_converter && "no string converter registered");
    return *registered_converter;
}

} // namespace

string_converter::string_converter()
{
    // The derived part is not built yet at this point, so no conversion may run until construction
    // has finished.
    registered_converter = this;
}

string_converter::~string_converter()
{
    registered_converter = nullptr;
}

string_converter* string_converter::instance()
{
    return registered_converter;
}

std::wstring utf8_to_wide(const std::string& utf8)
{
    return registered().utf8_to_wide(utf8);
}

std::wstring message_to_wide(const std::string& text)
{
    return registered().message_to_wide(text);
}

std::string wide_to_utf8(const std::wstring& text)
{
    return registered().wide_to_utf8(text);
}

} // namespace quobit
