/*
 * Turns exceptions into wide text, rethrowing the one being handled to tell a std::exception from
 * anything else.
 */
#include "quobit/ai/failure_text.h"

#include "utf/utf8.h"

namespace quobit::ai {

std::wstring exception_text(const std::exception& e)
{
    return utf::from_utf8_lossy(e.what());
}

std::wstring current_exception_text()
{
    try {
        // With no exception being handled, this would end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return exception_text(e);
    } catch (...) {
        return L"unknown error";
    }
}

} // namespace quobit::ai
