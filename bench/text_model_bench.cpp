// Speed of the text model:
// - one-character edits (type, Backspace, undo, undo) in the middle of a
//   200,000-line document against the same edits in a 1,000-line one: edits
//   must cost the length of the line, not of the document, so the ratio
//   should stay near 1;
// - building the model from about 10 MB of text against Qt doing comparable
//   work on the same text in the same run (QString::split, and
//   QTextDocument::setPlainText), and loading it from its UTF-8 bytes as a
//   document load does against QString::fromUtf8 and QString::split.

#include "quobit/runtime/heap_policy.h"
#include "quobit/text/lines_from_utf8.h"
#include "quobit/text/text_document.h"
#include "tmvc/basic_simple_text_model.h"
#include "utf/qt_conversion.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int small_lines = 1000;
constexpr int large_lines = 200000;

// About 50 characters a line: 200,000 lines are about 10 MB.
std::wstring make_text(int lines)
{
    std::wstring text;
    text.reserve(static_cast<std::size_t>(lines) * 52);
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += L'\n';
        text += L"    line ";
        text += std::to_wstring(i);
        text += L": some text that makes the line long;";
    }
    return text;
}

const std::wstring& text_of(int lines)
{
    static std::map<int, std::wstring> texts;
    auto it = texts.find(lines);
    if (it == texts.end())
        it = texts.emplace(lines, make_text(lines)).first;
    return it->second;
}

quobit::text::text_document& document_of(int lines)
{
    static std::map<int, std::unique_ptr<quobit::text::text_document>> documents;
    auto& doc = documents[lines];
    if (!doc) {
        doc = std::make_unique<quobit::text::text_document>();
        doc->set_text(text_of(lines));
        doc->set_modified(false);
    }
    return *doc;
}

// Type a character in the middle of the middle line, Backspace it, undo the
// Backspace, undo the typing: the text ends as it began.
void edit_in_the_middle(benchmark::State& state)
{
    auto& doc = document_of(static_cast<int>(state.range(0)));
    const tmvc::position middle{doc.model.line_count() / 2, 20};
    for (auto _ : state) {
        doc.selection.set_selection(middle, middle);
        doc.controller.type_character(L'x');
        doc.controller.delete_backward();
        doc.controller.undo();
        doc.controller.undo();
    }
    benchmark::DoNotOptimize(doc.model.line_length(middle.line));
}

// The same on the bare model: insert and erase one character.
void model_edit_in_the_middle(benchmark::State& state)
{
    tmvc::simple_text_model model;
    model.insert({0, 0}, text_of(static_cast<int>(state.range(0))));
    const tmvc::position middle{model.line_count() / 2, 20};
    const wchar_t x = L'x';
    for (auto _ : state) {
        model.insert(middle, &x, &x + 1);
        model.erase({middle, {middle.line, middle.column + 1}});
    }
    benchmark::DoNotOptimize(model.line_length(middle.line));
}

void build_text_document(benchmark::State& state)
{
    const std::wstring& text = text_of(large_lines);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<quobit::text::text_document>();
        state.ResumeTiming();
        doc->set_text(text);
        benchmark::DoNotOptimize(doc->model.line_count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void qt_split_lines(benchmark::State& state)
{
    const QString text = utf::to_qstring(text_of(large_lines));
    for (auto _ : state) {
        auto lines = std::make_unique<QStringList>(text.split(QLatin1Char('\n')));
        benchmark::DoNotOptimize(lines->size());
        state.PauseTiming();
        lines.reset();
        state.ResumeTiming();
    }
}

void qt_text_document(benchmark::State& state)
{
    const QString text = utf::to_qstring(text_of(large_lines));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<QTextDocument>();
        state.ResumeTiming();
        doc->setPlainText(text);
        benchmark::DoNotOptimize(doc->blockCount());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(edit_in_the_middle)->Arg(small_lines)->Arg(large_lines);
BENCHMARK(model_edit_in_the_middle)->Arg(small_lines)->Arg(large_lines);
BENCHMARK(build_text_document)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(qt_split_lines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(qt_text_document)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- paired runs -------------------------------------------------------------
// The two sides of a ratio run alternately (A B A B ...), so that a busy spell
// of a shared machine falls on both; printed is the median of the per-pair
// ratios with their minimum and maximum.

constexpr int pairs = 9;

double seconds_of(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class A, class B>
void print_pairs(const char* what, A&& a, B&& b)
{
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double x = a();
        const double y = b();
        ratios.push_back(x / y);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-62s %6.2f  (min %.2f, max %.2f, %d pairs)\n", what, ratios[ratios.size() / 2], ratios.front(),
                ratios.back(), pairs);
    std::fflush(stdout);
}

// A batch of the document edits of `edit_in_the_middle`.
double time_document_edits(int lines)
{
    auto& doc = document_of(lines);
    const tmvc::position middle{doc.model.line_count() / 2, 20};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        doc.selection.set_selection(middle, middle);
        doc.controller.type_character(L'x');
        doc.controller.delete_backward();
        doc.controller.undo();
        doc.controller.undo();
    }
    return seconds_of(start);
}

double time_model_edits(tmvc::simple_text_model& model)
{
    const tmvc::position middle{model.line_count() / 2, 20};
    const wchar_t x = L'x';
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) {
        model.insert(middle, &x, &x + 1);
        model.erase({middle, {middle.line, middle.column + 1}});
    }
    return seconds_of(start);
}

// A document load from the file's bytes: decoded and split into lines in
// one pass, then handed to the document.
double time_load_document(const std::string& utf8)
{
    auto doc = std::make_unique<quobit::text::text_document>();
    const auto start = std::chrono::steady_clock::now();
    auto lines = quobit::text::lines_from_utf8(utf8);
    doc->set_text(std::move(*lines));
    benchmark::DoNotOptimize(doc->model.line_count());
    return seconds_of(start);
}

double time_qt_decode_and_split(const std::string& utf8)
{
    const auto start = std::chrono::steady_clock::now();
    auto lines = std::make_unique<QStringList>(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).split(QLatin1Char('\n')));
    benchmark::DoNotOptimize(lines->size());
    return seconds_of(start);
}

double time_build_document()
{
    auto doc = std::make_unique<quobit::text::text_document>();
    const auto start = std::chrono::steady_clock::now();
    doc->set_text(text_of(large_lines));
    benchmark::DoNotOptimize(doc->model.line_count());
    return seconds_of(start);
}

double time_qt_split(const QString& text)
{
    const auto start = std::chrono::steady_clock::now();
    auto lines = std::make_unique<QStringList>(text.split(QLatin1Char('\n')));
    benchmark::DoNotOptimize(lines->size());
    return seconds_of(start);
}

double time_qt_document(const QString& text)
{
    auto doc = std::make_unique<QTextDocument>();
    const auto start = std::chrono::steady_clock::now();
    doc->setPlainText(text);
    benchmark::DoNotOptimize(doc->blockCount());
    return seconds_of(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quobit::give_large_blocks_their_own_memory(); // as the program does at start
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios, median of %d alternating pairs (A B A B ...):\n", pairs);
    document_of(large_lines);
    document_of(small_lines);
    print_pairs(
        "document edit, 200,000 lines vs 1,000 lines", [] { return time_document_edits(large_lines); },
        [] { return time_document_edits(small_lines); });
    tmvc::simple_text_model large_model;
    large_model.insert({0, 0}, text_of(large_lines));
    tmvc::simple_text_model small_model;
    small_model.insert({0, 0}, text_of(small_lines));
    print_pairs(
        "model insert+erase, 200,000 lines vs 1,000 lines", [&] { return time_model_edits(large_model); },
        [&] { return time_model_edits(small_model); });
    const QString qt_text = utf::to_qstring(text_of(large_lines));
    print_pairs("build text document (10 MB) vs QString::split", time_build_document,
                [&] { return time_qt_split(qt_text); });
    print_pairs("build text document (10 MB) vs QTextDocument::setPlainText", time_build_document,
                [&] { return time_qt_document(qt_text); });
    const std::string utf8 = qt_text.toUtf8().toStdString();
    print_pairs(
        "load text document from UTF-8 (10 MB) vs QString::fromUtf8+split", [&] { return time_load_document(utf8); },
        [&] { return time_qt_decode_and_split(utf8); });
    return 0;
}
