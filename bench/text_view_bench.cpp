// Speed of the QTextEdit view over a text document, against plain QTextEdit
// doing the same on the same 10 MB, 200,000-line text:
// - opening: text document load plus view construction and `init`, against
//   QTextEdit::setPlainText of the text already held as a QString;
// - typing one character in the middle: a key press through the view
//   (key event, controller, model, signals, widget mirror, selection mirror),
//   against QTextCursor::insertText on a plain QTextEdit.

#include "quobit/text/text_document.h"
#include "tmvc/qt/native/text_view_impl.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using document_type = quobit::text::text_document;
using view_type = tmvc::qt::native::text_view_impl<QTextEdit, document_type::model_type,
                                                   document_type::selection_model_type, document_type::controller_type>;

constexpr int lines = 200000;
constexpr int small_lines = 1000;
constexpr int column = 20;

// About 50 characters a line: 200,000 lines are about 10 MB.
const std::wstring& text(int count = lines)
{
    static std::map<int, std::wstring> texts;
    auto it = texts.find(count);
    if (it == texts.end()) {
        std::wstring t;
        t.reserve(static_cast<std::size_t>(count) * 52);
        for (int i = 0; i < count; ++i) {
            if (i)
                t += L'\n';
            t += L"    line ";
            t += std::to_wstring(i);
            t += L": some text that makes the line long;";
        }
        it = texts.emplace(count, std::move(t)).first;
    }
    return it->second;
}

const QString& qtext(int count = lines)
{
    static std::map<int, QString> texts;
    auto it = texts.find(count);
    if (it == texts.end())
        it = texts.emplace(count, utf::to_qstring(text(count))).first;
    return it->second;
}

// Both widgets are shown at the same size and fully laid out before typing.
void prepare(QTextEdit& edit)
{
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();
    edit.document()->documentLayout()->documentSize();
    QApplication::processEvents();
}

double seconds_of(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void view_open(benchmark::State& state)
{
    const std::wstring& t = text();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<document_type>();
        state.ResumeTiming();
        doc->set_text(t);
        auto view = std::make_unique<view_type>(doc->model, doc->selection, doc->controller);
        view->init();
        benchmark::DoNotOptimize(view->document()->blockCount());
        state.PauseTiming();
        view.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

// The two halves of `view_open`.
void document_load(benchmark::State& state)
{
    const std::wstring& t = text();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<document_type>();
        state.ResumeTiming();
        doc->set_text(t);
        benchmark::DoNotOptimize(doc->model.line_count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void view_init(benchmark::State& state)
{
    const std::wstring& t = text();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<document_type>();
        doc->set_text(t);
        state.ResumeTiming();
        auto view = std::make_unique<view_type>(doc->model, doc->selection, doc->controller);
        view->init();
        benchmark::DoNotOptimize(view->document()->blockCount());
        state.PauseTiming();
        view.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

void raw_open(benchmark::State& state)
{
    const QString& t = qtext();
    for (auto _ : state) {
        auto edit = std::make_unique<QTextEdit>();
        edit->setPlainText(t);
        benchmark::DoNotOptimize(edit->document()->blockCount());
        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
}

// One key press (and its release) per iteration; the character is taken back
// untimed so that the line keeps its length.
void view_type_in_the_middle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    document_type doc;
    doc.set_text(text(count));
    view_type view(doc.model, doc.selection, doc.controller);
    view.init();
    prepare(view);
    const tmvc::position middle{doc.model.line_count() / 2, column};
    doc.selection.set_selection(middle, middle);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(&view, &press);
        QApplication::sendEvent(&view, &release);
        state.SetIterationTime(seconds_of(start));
        doc.controller.delete_backward();
    }
    if (!doc.history.can_undo())
        state.SkipWithError("the key did not reach the model");
    if (view.toPlainText().size() != qtext(count).size())
        state.SkipWithError("the widget does not hold the model's text");
}

void raw_insert_in_the_middle(benchmark::State& state, bool undo)
{
    const int count = static_cast<int>(state.range(0));
    QTextEdit edit;
    edit.setUndoRedoEnabled(undo);
    edit.setPlainText(qtext(count));
    prepare(edit);
    QTextCursor cursor(edit.document()->findBlockByNumber(count / 2));
    cursor.setPosition(cursor.position() + column);
    edit.setTextCursor(cursor);
    const QString x = QStringLiteral("x");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cursor.insertText(x);
        state.SetIterationTime(seconds_of(start));
        cursor.deletePreviousChar();
    }
}

void raw_insert_in_the_middle_with_undo(benchmark::State& state)
{
    raw_insert_in_the_middle(state, true);
}
void raw_insert_in_the_middle_without_undo(benchmark::State& state)
{
    raw_insert_in_the_middle(state, false);
}

// Every benchmark runs three times; the fastest run counts (the machines
// these run on are shared and noisy).
BENCHMARK(view_open)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(raw_open)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(document_load)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(view_init)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
// Typing in the 10 MB text, and in a 1,000-line one, where QTextEdit's own
// layout work is small and the view's share shows.
BENCHMARK(view_type_in_the_middle)
    ->Arg(lines)
    ->Arg(small_lines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(raw_insert_in_the_middle_with_undo)
    ->Arg(lines)
    ->Arg(small_lines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(raw_insert_in_the_middle_without_undo)
    ->Arg(lines)
    ->Arg(small_lines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3);

// Prints as usual and keeps each benchmark's time per iteration in seconds
// (the fastest of its repetitions).
class recording_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double s = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto [it, added] = seconds.emplace(prefix(run.benchmark_name()), s);
            if (!added)
                it->second = std::min(it->second, s);
        }
    }

    void print_ratio(const char* what, const std::string& a, const std::string& b, double goal) const
    {
        const auto x = seconds.find(a);
        const auto y = seconds.find(b);
        if (x == seconds.end() || y == seconds.end() || y->second <= 0) {
            std::printf("%-70s   (missing)\n", what);
            return;
        }
        const double ratio = x->second / y->second;
        std::printf("%-70s %6.2f  goal <= %.1f %s\n", what, ratio, goal, ratio <= goal ? "met" : "MISSED");
    }

    std::map<std::string, double> seconds;

private:
    // The name and its argument, without "/iterations:..." and similar suffixes.
    static std::string prefix(const std::string& name)
    {
        const auto slash = name.find('/');
        const bool argument = slash != std::string::npos && slash + 1 < name.size()
            && std::isdigit(static_cast<unsigned char>(name[slash + 1]));
        if (!argument)
            return name.substr(0, slash);
        return name.substr(0, name.find('/', slash + 1));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    text();
    qtext();
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios (time per iteration):\n");
    reporter.print_ratio("open 10 MB: text document + view vs QTextEdit::setPlainText", "view_open", "raw_open", 1.3);
    reporter.print_ratio("  of which: text document load vs QTextEdit::setPlainText", "document_load", "raw_open", 1.3);
    reporter.print_ratio("  of which: view init vs QTextEdit::setPlainText", "view_init", "raw_open", 1.3);
    const std::string large = "/" + std::to_string(lines);
    const std::string small = "/" + std::to_string(small_lines);
    reporter.print_ratio("type in the middle (10 MB): key through the view vs QTextCursor insert",
                         "view_type_in_the_middle" + large, "raw_insert_in_the_middle_with_undo" + large, 1.5);
    reporter.print_ratio("  the same vs QTextCursor insert with QTextEdit's undo off",
                         "view_type_in_the_middle" + large, "raw_insert_in_the_middle_without_undo" + large, 1.5);
    reporter.print_ratio("type in the middle (1,000 lines): view vs QTextCursor insert",
                         "view_type_in_the_middle" + small, "raw_insert_in_the_middle_with_undo" + small, 1.5);
    reporter.print_ratio("  the same vs QTextCursor insert with QTextEdit's undo off",
                         "view_type_in_the_middle" + small, "raw_insert_in_the_middle_without_undo" + small, 1.5);
    return 0;
}
