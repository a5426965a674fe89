// Speed of the QTextEdit view over a text document, against plain QTextEdit
// doing the same on the same 10 MB, 200,000-line text:
// - opening: text document load plus view construction and `init`, against
//   QTextEdit::setPlainText of the text already held as a QString;
// - typing one character in the middle: a key press through the view
//   (key event, controller, model, signals, widget mirror, selection mirror),
//   against QTextCursor::insertText on a plain QTextEdit;
// - a first open in a fresh process, from the file's UTF-8 bytes to document
//   and view the way a document loads them (decoded and split into lines in
//   one pass, freed load buffers given back), against a fresh process doing
//   QFile read, QString::fromUtf8 and QTextEdit::setPlainText: time and peak
//   resident memory.

#include "quobit/runtime/heap_policy.h"
#include "quobit/text/lines_from_utf8.h"
#include "quobit/text/text_document.h"
#include "tmvc/qt/native/text_view_impl.h"
#include "utf/qt_conversion.h"

#include "bench_support.h"
#include "paired_runs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bench::peak_resident_kib;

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

// Google Benchmark's own runs, one case after the other: for the detail of
// each case. The verdicts come from the paired runs printed after them.
BENCHMARK(view_open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(raw_open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(document_load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(view_init)->Unit(benchmark::kMillisecond)->Iterations(3);
// Typing in the 10 MB text, and in a 1,000-line one, where QTextEdit's own
// layout work is small and the view's share shows.
BENCHMARK(view_type_in_the_middle)->Arg(lines)->Arg(small_lines)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(raw_insert_in_the_middle_with_undo)
    ->Arg(lines)
    ->Arg(small_lines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(raw_insert_in_the_middle_without_undo)
    ->Arg(lines)
    ->Arg(small_lines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// The two sides of a ratio run alternately (bench/paired_runs.h).
constexpr int pairs = 7;

using bench::print_pairs;

template <class A, class B>
std::vector<double> run_pairs(A&& a, B&& b)
{
    return bench::run_pairs(pairs, std::forward<A>(a), std::forward<B>(b));
}

double time_view_open()
{
    auto doc = std::make_unique<document_type>();
    const auto start = std::chrono::steady_clock::now();
    doc->set_text(text());
    auto view = std::make_unique<view_type>(doc->model, doc->selection, doc->controller);
    view->init();
    benchmark::DoNotOptimize(view->document()->blockCount());
    const double s = seconds_of(start);
    view.reset();
    doc.reset();
    return s;
}

double time_raw_open()
{
    const auto start = std::chrono::steady_clock::now();
    auto edit = std::make_unique<QTextEdit>();
    edit->setPlainText(qtext());
    benchmark::DoNotOptimize(edit->document()->blockCount());
    const double s = seconds_of(start);
    edit.reset();
    return s;
}

// Typing in the middle: a batch of key presses through the view against a batch
// of QTextCursor inserts, each character taken back untimed.
class typing_pair {
public:
    explicit typing_pair(int count)
    {
        doc_.set_text(text(count));
        view_ = std::make_unique<view_type>(doc_.model, doc_.selection, doc_.controller);
        view_->init();
        prepare(*view_);
        raw_.setPlainText(qtext(count));
        prepare(raw_);
        cursor_ = QTextCursor(raw_.document()->findBlockByNumber(count / 2));
        cursor_.setPosition(cursor_.position() + column);
        raw_.setTextCursor(cursor_);
        // As many presses as take about a third of a second on the plain
        // widget: a press in the 10 MB text takes tens of milliseconds, in
        // 1,000 lines a fraction of one.
        batch_ = 1;
        const double one = raw_batch();
        batch_ = std::clamp(static_cast<int>(0.3 / std::max(one, 1e-6)), 5, 300);
    }

    double view_batch()
    {
        const tmvc::position middle{doc_.model.line_count() / 2, column};
        double s = 0;
        for (int i = 0; i < batch_; ++i) {
            doc_.selection.set_selection(middle, middle);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            const auto start = std::chrono::steady_clock::now();
            QApplication::sendEvent(view_.get(), &press);
            QApplication::sendEvent(view_.get(), &release);
            s += seconds_of(start);
            doc_.controller.delete_backward();
        }
        return s;
    }

    double raw_batch()
    {
        const QString x = QStringLiteral("x");
        double s = 0;
        for (int i = 0; i < batch_; ++i) {
            const auto start = std::chrono::steady_clock::now();
            cursor_.insertText(x);
            s += seconds_of(start);
            cursor_.deletePreviousChar();
        }
        return s;
    }

private:
    int batch_ = 1;
    document_type doc_;
    std::unique_ptr<view_type> view_;
    QTextEdit raw_;
    QTextCursor cursor_;
};

// ---- first open in a fresh process ------------------------------------------
// A child process of this program opens the file once, from its UTF-8 bytes,
// and prints the seconds the open took and its peak resident memory in KiB.

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int first_open_child(const QString& side, const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<document_type> doc;
    std::unique_ptr<view_type> view;
    std::unique_ptr<QTextEdit> edit;
    if (side == QLatin1String("view")) {
        // What the program does at start.
        quobit::give_large_blocks_their_own_memory();
        std::optional<document_type::model_type::line_storage> lines;
        {
            const QByteArray bytes = read_file(path);
            lines = quobit::text::lines_from_utf8(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            if (!lines)
                return 2;
        }
        doc = std::make_unique<document_type>();
        doc->set_text(std::move(*lines));
        lines.reset();
        quobit::return_free_memory();
        view = std::make_unique<view_type>(doc->model, doc->selection, doc->controller);
        view->init();
        benchmark::DoNotOptimize(view->document()->blockCount());
    } else {
        // "raw-policy": plain QTextEdit under the program's heap policy, to
        // tell the policy's share of the difference from the document's.
        if (side == QLatin1String("raw-policy"))
            quobit::give_large_blocks_their_own_memory();
        QString decoded = QString::fromUtf8(read_file(path));
        edit = std::make_unique<QTextEdit>();
        edit->setPlainText(decoded);
        benchmark::DoNotOptimize(edit->document()->blockCount());
    }
    const double s = seconds_of(start);
    std::printf("%.6f %zu\n", s, peak_resident_kib());
    std::fflush(stdout);
    std::_Exit(0); // the time to tear the widgets down is not part of opening
}

struct child_result {
    double seconds = 0;
    double peak_kib = 0;
};

child_result run_child(const QString& side, const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-open-child"), side, path});
    child.waitForFinished(-1);
    child_result result;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 2) {
        result.seconds = fields[0].toDouble();
        result.peak_kib = fields[1].toDouble();
    }
    return result;
}

void first_open_pairs()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten_megabytes.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(qtext().toUtf8());
    }
    std::vector<double> time_ratios;
    std::vector<double> memory_ratios;
    std::vector<double> policy_memory_ratios;
    std::vector<double> view_kib;
    std::vector<double> raw_kib;
    std::vector<double> policy_kib;
    for (int i = 0; i < pairs; ++i) {
        const child_result a = run_child(QStringLiteral("view"), path);
        const child_result b = run_child(QStringLiteral("raw"), path);
        const child_result c = run_child(QStringLiteral("raw-policy"), path);
        if (a.seconds <= 0 || b.seconds <= 0 || b.peak_kib <= 0 || c.peak_kib <= 0) {
            std::printf("first open: a child process failed\n");
            return;
        }
        time_ratios.push_back(a.seconds / b.seconds);
        memory_ratios.push_back(a.peak_kib / b.peak_kib);
        policy_memory_ratios.push_back(a.peak_kib / c.peak_kib);
        view_kib.push_back(a.peak_kib);
        raw_kib.push_back(b.peak_kib);
        policy_kib.push_back(c.peak_kib);
    }
    print_pairs("first open 10 MB file, fresh process: document + view vs QTextEdit", time_ratios, 1.25);
    print_pairs("  peak resident memory of the same two processes", memory_ratios, 1.35);
    print_pairs("  the same against QTextEdit under the program's heap policy", policy_memory_ratios, 0);
    const auto median_mib = [](std::vector<double> kib) {
        std::sort(kib.begin(), kib.end());
        return kib[kib.size() / 2] / 1024;
    };
    std::printf("  (median peak: document + view %.0f MiB, QTextEdit %.0f MiB, QTextEdit under the heap policy %.0f "
                "MiB, file %.0f MiB)\n",
                median_mib(view_kib), median_mib(raw_kib), median_mib(policy_kib),
                static_cast<double>(qtext().toUtf8().size()) / (1024 * 1024));
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--first-open-child"))
        return first_open_child(arguments[2], arguments[3]);
    // "--first-open-only": just the fresh-process pairs, the slowest to disturb.
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--first-open-only")) {
        first_open_pairs();
        return 0;
    }
    // The program's heap policy, as at its start; both sides of the in-process
    // pairs run under it.
    quobit::give_large_blocks_their_own_memory();
    benchmark::Initialize(&argc, argv);
    text();
    qtext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios, median of %d alternating pairs (A B A B ...):\n", pairs);
    print_pairs("open 10 MB in one process: text document + view vs QTextEdit",
                run_pairs(time_view_open, time_raw_open), 1.3);
    {
        typing_pair large(lines);
        print_pairs("type in the middle (10 MB): key through the view vs QTextCursor insert",
                    run_pairs([&] { return large.view_batch(); }, [&] { return large.raw_batch(); }), 1.5);
    }
    {
        typing_pair small(small_lines);
        print_pairs("type in the middle (1,000 lines): view vs QTextCursor insert",
                    run_pairs([&] { return small.view_batch(); }, [&] { return small.raw_batch(); }), 1.5);
    }
    first_open_pairs();
    return 0;
}
