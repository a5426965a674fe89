// Speed of the text model:
// - one-character edits (type, Backspace, undo, undo) in the middle of a
//   200,000-line document against the same edits in a 1,000-line one: edits
//   must cost the length of the line, not of the document, so the ratio
//   should stay near 1;
// - building the model from about 10 MB of text against Qt doing comparable
//   work on the same text in the same run (QString::split, and
//   QTextDocument::setPlainText).

#include "quobit/text/text_document.h"
#include "tmvc/basic_simple_text_model.h"
#include "utf/qt_conversion.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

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

// Prints as usual and keeps each run's real time per iteration in seconds.
class recording_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void print_ratio(const char* what, const std::string& a, const std::string& b) const
    {
        const auto x = seconds.find(a);
        const auto y = seconds.find(b);
        if (x == seconds.end() || y == seconds.end() || y->second <= 0)
            return;
        std::printf("%-58s %8.2f  (%s / %s)\n", what, x->second / y->second, a.c_str(), b.c_str());
    }

    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string small = "/" + std::to_string(small_lines);
    const std::string large = "/" + std::to_string(large_lines);
    std::printf("\nRatios (real time per iteration):\n");
    reporter.print_ratio("document edit, 200,000 lines vs 1,000 lines", "edit_in_the_middle" + large,
                         "edit_in_the_middle" + small);
    reporter.print_ratio("model insert+erase, 200,000 lines vs 1,000 lines", "model_edit_in_the_middle" + large,
                         "model_edit_in_the_middle" + small);
    reporter.print_ratio("build text document (10 MB) vs QString::split", "build_text_document/iterations:10",
                         "qt_split_lines/iterations:10");
    reporter.print_ratio("build text document (10 MB) vs QTextDocument::setPlainText",
                         "build_text_document/iterations:10", "qt_text_document/iterations:3");
    return 0;
}
