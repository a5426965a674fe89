// Lines without a place to break, and Undo and Redo far from the view, in the
// whole program:
// - a file of short lines with one line of base64 (letters and digits, so no
//   place to break in all of it: a blob, a hex dump, minified code) of 400 000
//   characters and of 2 MB, or one of four runs of letters each ending in 700
//   combining marks, against the same file with a line of words of the same
//   length; one of 200 000 Korean syllables without a space (which the
//   widgets' layout breaks at spaces only) against one of Korean words of the
//   same length (Korean is shaped several times slower than Latin letters,
//   whatever the wrap): File > Open until the text shows, then
//   each step until the editor's next repaint: Ctrl+End, Up into the long
//   line, a letter, Enter, Undo, Redo, Backspace, Page Up, a click, Down,
//   Ctrl+Home, Page Down, the window
//   narrower, Ctrl+A + Delete and its Undo. A step of the long line is met at
//   1.25 times the same step of the words, or within 50 ms;
// - after a paste of three lines of 300 000 letters into a text of short
//   lines, its Undo and Redo, against a plain QTextEdit program doing the
//   same; met at 1.25 times the plain program, or within 50 ms;
// - in a line of 2 MB and of 8 MB, of base64 and of words, each step into,
//   through and in it (also Backspace, Page Up, a click, Down) against the
//   same step in a line of 20 000 characters: met within 0.5 s and 1.25
//   times the short line's step and 50 ms, in every pair; and with the caret
//   in the line, a screen reader's questions about the character, the word
//   and the line at it, before it and after it, each within 10 ms;
// - a line of 400 000 units without a cluster boundary (combining marks
//   after one letter, lone surrogates, joiners after one letter) among short
//   lines: a scroll-bar jump into it, then a click and each step in it (caret
//   keys, Page keys, a letter, Backspace, Ctrl+End), each until the editor's
//   next paint, and the longest the window then held still in the second
//   after; met within 0.5 s.
// Every run is a fresh child process of this program, the two sides
// alternating (A B A B ...), so that a busy spell of a shared machine falls on
// both; a verdict is the median of the per-pair ratios.
//
// - a line of emoji sequences (families with skin tones, hands, flags, a
//   space now and then) of 54 000 units, of 300 000 and of 2 MB, one of
//   300 000 units of flags, and one of 2 MB of words, each among short
//   lines, against a plain QTextEdit program holding the same file: a
//   scroll-bar jump into the line's middle, a click there, a letter and a
//   Backspace there, Ctrl+End, Up onto its last row and a letter there; met
//   at 1.0 times the plain program (or within 50 ms); the load average is
//   in the report.
//
//   long_line_bench [--pairs 5] [--timeout SECONDS] [--only blob|megabytes|korean|marks|clusters|paste|emoji]

#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/main_window.h"
#include "tmvc/qt/native/line_window_layout.h"

#include "bench_support.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The helpers every whole-program bench shares (bench_support.h).
using namespace bench;

constexpr int window_width = 1000;
constexpr int window_height = 760;
constexpr int narrower_by = 160;
constexpr int short_lines_before = 100;
constexpr int pasted_line = 300000;

void send_keys(QWidget* target, QKeySequence::StandardKey which)
{
    const QKeyCombination combination = QKeySequence(which)[0];
    send_key(target, combination.key(), combination.keyboardModifiers());
}

// One timed step: `act`, then until the editor's next paint.
struct stepper {
    paint_watch& watch;
    watchdog& dog;
    double timeout;

    bool operator()(const char* name, const std::function<void()>& act)
    {
        run_for(300);
        dog.arm(name);
        watch.arm();
        const auto start = clock_type::now();
        act();
        if (!run_until([&] { return watch.painted.has_value(); }, timeout)) {
            std::printf("timeout %s\n", name);
            return false;
        }
        report(name, seconds_between(start, *watch.painted));
        dog.disarm();
        return true;
    }
};

// A click in the middle of the editor's view.
void click(QTextEdit& edit)
{
    QWidget* viewport = edit.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
}

// The questions of a screen reader about the text at the caret, through the
// editor's accessible object: the character, the word and the line at it,
// before it and after it; the longest of each kind's three.
constexpr std::pair<const char*, const char*> questions[] = {
    {"ask_character", "a screen reader's character question"},
    {"ask_word", "its word question"},
    {"ask_line", "its line question"},
};

void ask_at_caret(QTextEdit& edit)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
    QAccessibleTextInterface* reader = accessible ? accessible->textInterface() : nullptr;
    if (!reader)
        return;
    const QAccessible::TextBoundaryType boundaries[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                        QAccessible::LineBoundary};
    const int caret = reader->cursorPosition();
    for (std::size_t kind = 0; kind < std::size(boundaries); ++kind) {
        double longest = 0;
        int from = 0;
        int to = 0;
        qsizetype longest_answer = 0;
        for (const auto ask : {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
                               &QAccessibleTextInterface::textAfterOffset}) {
            const auto start = clock_type::now();
            const QString answer = (reader->*ask)(caret, boundaries[kind], &from, &to);
            longest = std::max(longest, seconds_between(start, clock_type::now()));
            longest_answer = std::max(longest_answer, answer.size());
        }
        report(questions[kind].first, longest);
        // How much it told: a row of the line, not the whole line.
        report((std::string(questions[kind].first) + "_units").c_str(), double(longest_answer));
    }
}

// The steps in a file with one long line near its end.
void blob_steps(QWidget& window, QTextEdit& edit, stepper& step)
{
    edit.setFocus();
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        return [=, &edit] { send_key(&edit, k, m, text); };
    };
    const auto keys = [&](QKeySequence::StandardKey which) { return [=, &edit] { send_keys(&edit, which); }; };
    if (!step("ctrl_end", key(Qt::Key_End, Qt::ControlModifier)) || !step("up_into", key(Qt::Key_Up)))
        return;
    ask_at_caret(edit);
    if (!step("letter", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")))
        || !step("enter", key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")))
        || !step("undo", keys(QKeySequence::Undo)) || !step("redo", keys(QKeySequence::Redo))
        || !step("backspace", key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")))
        || !step("page_up", key(Qt::Key_PageUp)) || !step("click", [&] { click(edit); })
        || !step("down", key(Qt::Key_Down)) || !step("ctrl_home", key(Qt::Key_Home, Qt::ControlModifier))
        || !step("page_down", key(Qt::Key_PageDown))
        || !step("narrower", [&] { window.resize(window.size() - QSize(narrower_by, 0)); }))
        return;
    send_keys(&edit, QKeySequence::SelectAll);
    if (!step("delete_all", key(Qt::Key_Delete)))
        return;
    step("delete_undo", keys(QKeySequence::Undo));
}

// The longest that one turn of the event loop took in the next `ms`
// milliseconds: what a step left to later turns holds the window too.
double longest_turn(int ms)
{
    QElapsedTimer all;
    all.start();
    double longest = 0;
    while (all.elapsed() < ms) {
        const auto start = clock_type::now();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, seconds_between(start, clock_type::now()));
    }
    return longest;
}

// The steps into a long line pasted as the text's line `line`: a scroll-bar
// jump that puts its middle (or, `near_end`, its end) in the middle of the
// view, then a click there and the steps in it; each step is followed by
// the longest turn of the event loop in the second after it.
void cluster_steps(QTextEdit& edit, int line, const QString& long_line, stepper& step)
{
    edit.setFocus();
    auto* layout = dynamic_cast<tmvc::qt::native::line_window_layout*>(edit.document()->documentLayout());
    if (!layout)
        return;
    const auto timed = [&](const char* name, const std::function<void()>& act) {
        if (!step(name, act))
            return false;
        report((std::string(name) + "_after").c_str(), longest_turn(1000));
        return true;
    };
    const auto jump = [&, line](bool near_end) {
        return [&, line, near_end] {
            const qreal top = layout->line_top(std::size_t(line));
            const qreal bottom = layout->line_top(std::size_t(line) + 1);
            const qreal at = near_end ? bottom : (top + bottom) / 2;
            edit.verticalScrollBar()->setValue(int(at - edit.viewport()->height() / 2.0));
        };
    };
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        return [=, &edit] { send_key(&edit, k, m, text); };
    };
    // The line is pasted into the empty line: a file holds no lone surrogate.
    send_key(&edit, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < line; ++i)
        send_key(&edit, Qt::Key_Down);
    QApplication::clipboard()->setText(long_line);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"paste", [&] { send_keys(&edit, QKeySequence::Paste); }},
        {"ctrl_home", key(Qt::Key_Home, Qt::ControlModifier)},
        {"jump", jump(false)},
        {"click", [&] { click(edit); }},
        {"right", key(Qt::Key_Right)},
        {"left", key(Qt::Key_Left)},
        {"down", key(Qt::Key_Down)},
        {"up", key(Qt::Key_Up)},
        {"end", key(Qt::Key_End)},
        {"home", key(Qt::Key_Home)},
        {"page_down", key(Qt::Key_PageDown)},
        {"page_up", key(Qt::Key_PageUp)},
        {"letter", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))},
        {"backspace", key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"))},
        {"jump_end", jump(true)},
        {"click_end", [&] { click(edit); }},
        {"ctrl_end", key(Qt::Key_End, Qt::ControlModifier)},
    };
    for (const auto& [name, act] : steps) {
        if (!timed(name, act))
            return;
    }
}

// The steps in a file with one long line of emoji sequences (or of words)
// after short lines: a scroll-bar jump that puts the line's middle in the
// middle of the view, a click there, a letter and a Backspace there, then
// Ctrl+End (to the short line after it), Up onto its last row and a letter
// there. The jump's place is worked out before it is timed, from the
// editor's own layout.
void emoji_steps(QTextEdit& edit, stepper& step)
{
    edit.setFocus();
    const auto* window = dynamic_cast<const tmvc::qt::native::line_window_layout*>(edit.document()->documentLayout());
    qreal top = 0;
    qreal bottom = 0;
    if (window) {
        top = window->line_top(std::size_t(short_lines_before));
        bottom = window->line_top(std::size_t(short_lines_before) + 1);
    } else {
        const QRectF bounds = edit.document()->documentLayout()->blockBoundingRect(
            edit.document()->findBlockByNumber(short_lines_before));
        top = bounds.top();
        bottom = bounds.bottom();
    }
    const int middle = int((top + bottom) / 2 - edit.viewport()->height() / 2.0);
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        return [=, &edit] { send_key(&edit, k, m, text); };
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"jump", [&] { edit.verticalScrollBar()->setValue(middle); }},
        {"click", [&] { click(edit); }},
        {"letter", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))},
        {"backspace", key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"))},
        {"ctrl_end", key(Qt::Key_End, Qt::ControlModifier)},
        {"up_to_end", key(Qt::Key_Up)},
        {"letter_end", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))},
    };
    for (const auto& [name, act] : steps) {
        if (!step(name, act))
            return;
    }
}

// A paste of three long lines in the middle of the text, then its Undo and
// Redo.
void paste_steps(QTextEdit& edit, stepper& step)
{
    edit.setFocus();
    send_key(&edit, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < short_lines_before / 2; ++i)
        send_key(&edit, Qt::Key_Down);
    const QString letters(pasted_line, QLatin1Char('q'));
    QApplication::clipboard()->setText(letters + QLatin1Char('\n') + letters + QLatin1Char('\n') + letters);
    if (!step("paste", [&] { send_keys(&edit, QKeySequence::Paste); }))
        return;
    if (!step("paste_undo", [&] { send_keys(&edit, QKeySequence::Undo); }))
        return;
    step("paste_redo", [&] { send_keys(&edit, QKeySequence::Redo); });
}

QString cluster_line(const QString& what);

// Opens the file with `open` in `window`, then runs the steps of `what`, and
// ends the process.
void drive(QWidget& window, const std::function<void()>& open, const QString& what, qsizetype chars, double timeout)
{
    window.resize(window_width, window_height);
    run_for(500);
    watchdog dog(timeout);
    paint_watch watch(chars / 2);
    dog.arm("open");
    const auto start = clock_type::now();
    open();
    if (!run_until([&] { return watch.painted.has_value(); }, timeout)) {
        std::printf("timeout open\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    report("open", seconds_between(start, *watch.painted));
    dog.disarm();
    QTextEdit* edit = editor_holding(chars / 2);
    if (!edit)
        std::_Exit(5);
    // The text may go: the steps count this editor's paints.
    watch.watch(edit);
    stepper step{watch, dog, timeout};
    if (what == QLatin1String("blob"))
        blob_steps(window, *edit, step);
    else if (what == QLatin1String("emoji"))
        emoji_steps(*edit, step);
    else if (what.startsWith(QLatin1String("clusters-")))
        cluster_steps(*edit, short_lines_before, cluster_line(what), step);
    else
        paste_steps(*edit, step);
    std::fflush(stdout);
    std::_Exit(0); // tearing the program down is not part of the figures
}

// The whole program, set up as its main sets it up (bench::in_whole_program).
int pelkora_child(quobit::ui::desktop::desktop_application& application, const QString& what, const QString& path,
                  qsizetype chars, double timeout)
{
    QTimer::singleShot(0, [&] {
        run_until([&] { return application.current_main_window() != nullptr; }, 60);
        QWidget* window = application.current_main_window();
        if (!window)
            std::_Exit(3);
        drive(
            *window, [&] { application.open_file(path.toStdString()); }, what, chars, timeout);
    });
    return QApplication::exec();
}

int plain_child(int argc, char** argv, const QString& what, const QString& path, qsizetype chars, double timeout)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto* edit = new QTextEdit(&window);
    edit->setAcceptRichText(false);
    window.setCentralWidget(edit);
    window.show();
    QTimer::singleShot(0, [&] {
        drive(
            window,
            [&] {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    edit->setPlainText(QString::fromUtf8(file.readAll()));
            },
            what, chars, timeout);
    });
    return QApplication::exec();
}

// ---- the parent --------------------------------------------------------------

// `lines` short lines, the long line, one short line; the characters as
// QTextDocument counts them.
qsizetype write_file(const QString& path, const QString& long_line)
{
    QString text;
    for (int i = 0; i < short_lines_before; ++i)
        text += QStringLiteral("short line %1\n").arg(i);
    text += long_line + QStringLiteral("\nthe last line");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(text.toUtf8());
    return text.size() + 1;
}

QString base64_line(qsizetype length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString line(length, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        line[i] = QLatin1Char(alphabet[(state >> 16) % 62]);
    }
    return line;
}

// Korean syllables without a space.
QString korean_line(qsizetype length)
{
    QString line(length, Qt::Uninitialized);
    quint32 state = 54321;
    for (qsizetype i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        line[i] = QChar(char16_t(0xAC00 + (state >> 16) % 11172));
    }
    return line;
}

// Four runs of base64, each ending in 700 combining acute accents.
QString marks_line(qsizetype length)
{
    constexpr qsizetype runs = 4;
    constexpr qsizetype marks = 700;
    QString line;
    for (qsizetype i = 0; i < runs; ++i)
        line += base64_line(length / runs - marks - 1) + QString(marks, QChar(0x0301)) + QLatin1Char(' ');
    return line;
}

// `short_lines_before` short lines, an empty line and as many short lines
// after it; the characters as QTextDocument counts them.
qsizetype write_short_lines_around_empty(const QString& path)
{
    QString text;
    for (int i = 0; i < short_lines_before; ++i)
        text += QStringLiteral("short line %1\n").arg(i);
    for (int i = 0; i < short_lines_before; ++i)
        text += QStringLiteral("\nshort line %1").arg(short_lines_before + 1 + i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(text.toUtf8());
    return text.size() + 1;
}

// One letter, then `length - 1` of `follower`: one cluster, as long as the
// line (combining marks, joiners), or a line without a valid character
// after its first (lone surrogates).
QString one_letter_then(qsizetype length, char16_t follower)
{
    return QStringLiteral("a") + QString(length - 1, QChar(follower));
}

QString marks_after_letter(qsizetype length)
{
    return one_letter_then(length, 0x0301);
}

QString lone_surrogates(qsizetype length)
{
    return one_letter_then(length, 0xDC01);
}

QString joiners_after_letter(qsizetype length)
{
    return one_letter_then(length, 0x200D);
}

// The lines without a cluster boundary: what a child is told, what the
// report says, and how the line is made.
struct cluster_kind {
    const char* key;
    const char* name;
    QString (*make)(qsizetype length);
};
constexpr qsizetype cluster_line_length = 400000;
constexpr cluster_kind cluster_kinds[] = {
    {"marks", "combining marks after a letter", marks_after_letter},
    {"lone", "lone surrogates", lone_surrogates},
    {"joiners", "joiners after a letter", joiners_after_letter},
};

// The line of the child's step "clusters-" + key.
QString cluster_line(const QString& what)
{
    for (const cluster_kind& kind : cluster_kinds) {
        if (what == QLatin1String("clusters-") + QLatin1String(kind.key))
            return kind.make(cluster_line_length);
    }
    return {};
}

// Korean syllables in words of two to five, a space between them.
QString korean_words_line(qsizetype length)
{
    QString line = korean_line(length);
    quint32 state = 9876;
    for (qsizetype i = 2; i < length; i += 3 + qsizetype(state >> 16) % 4) {
        state = state * 1103515245u + 12345u;
        line[i] = QLatin1Char(' ');
    }
    return line;
}

QString words_line(qsizetype length)
{
    static const QString words = QStringLiteral(
        "lorem ipsum dolor sit amet, consectetur adipiscing elit; sed do eiusmod tempor incididunt ut labore ");
    QString line;
    line.reserve(length + words.size());
    while (line.size() < length)
        line += words;
    line.truncate(length);
    return line;
}

// One child: the program `side` ("pelkora" or "plain") opens `path`, whose
// text has `chars` characters, and runs the steps of `what`.
child_result run_child(const QString& side, const QString& what, const QString& path, qsizetype chars, double timeout)
{
    // Room for the start and every step; each step's own time-out ends the
    // child sooner.
    return bench::run_child({side, what, path, QString::number(chars), QString::number(timeout)}, 15 * timeout + 60);
}

// The verdict of one step: the median of `ours` against `theirs`, met at a
// ratio of `goal` or within 50 ms.
void judge(const char* what, const std::vector<child_result>& ours, const std::vector<child_result>& theirs,
           const char* name, const char* their_side, double goal = 1.25)
{
    std::vector<double> a, b, ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const auto x = ours[i].figures.find(name);
        const auto y = theirs[i].figures.find(name);
        if (x != ours[i].figures.end())
            a.push_back(x->second);
        if (y != theirs[i].figures.end())
            b.push_back(y->second);
        if (x != ours[i].figures.end() && y != theirs[i].figures.end() && y->second > 0)
            ratios.push_back(x->second / y->second);
    }
    if (a.empty()) {
        std::printf("  %-34s not measured\n", what);
        return;
    }
    const double mine = median(a);
    if (ratios.empty()) {
        std::printf("  %-34s %.3f s; %s: not measured (time-out)  %s\n", what, mine, their_side,
                    mine <= 0.050 ? "met" : "no verdict");
        return;
    }
    const double ratio = median(ratios);
    const bool met = ratio <= goal || mine <= 0.050;
    std::printf("  %-34s %.3f vs %.3f s (%s), ratio %.2f (min %.2f, max %.2f)  %s\n", what, mine, median(b), their_side,
                ratio, *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

void print_runs(const char* label, int pair, const child_result& r)
{
    std::printf("    pair %d %s:", pair, label);
    bench::print_figures(r);
    std::printf("\n");
    std::fflush(stdout);
}

// A long line of one kind, made by `make`, against one of words made by
// `make_words`.
struct long_line {
    const char* name;
    QString (*make)(qsizetype length);
    QString (*make_words)(qsizetype length);
};

// Runs `pairs` children on each of two files, alternating.
std::pair<std::vector<child_result>, std::vector<child_result>> alternate(const QString& a_path, qsizetype a_chars,
                                                                          const char* a_label, const QString& b_path,
                                                                          qsizetype b_chars, const char* b_label,
                                                                          int pairs, double timeout)
{
    std::vector<child_result> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(run_child(QStringLiteral("pelkora"), QStringLiteral("blob"), a_path, a_chars, timeout));
        b.push_back(run_child(QStringLiteral("pelkora"), QStringLiteral("blob"), b_path, b_chars, timeout));
        print_runs(a_label, i + 1, a.back());
        print_runs(b_label, i + 1, b.back());
    }
    return {std::move(a), std::move(b)};
}

// The steps into, in and through the long line.
constexpr std::pair<const char*, const char*> line_steps[] = {
    {"up_into", "Up into the long line"}, {"letter", "a letter in it"},  {"enter", "Enter in it"},
    {"undo", "Undo of the Enter"},        {"redo", "Redo of the Enter"}, {"backspace", "Backspace joining it again"},
    {"page_up", "Page Up in it"},         {"click", "a click in it"},    {"down", "Down in it"},
};

void run_blob(const QTemporaryDir& dir, const long_line& kind, qsizetype length, const char* label, int pairs,
              double timeout)
{
    const QString blob = dir.filePath(QStringLiteral("%1-%2.txt").arg(QLatin1String(kind.name)).arg(length));
    const QString words = dir.filePath(QStringLiteral("%1-words-%2.txt").arg(QLatin1String(kind.name)).arg(length));
    const qsizetype blob_chars = write_file(blob, kind.make(length));
    const qsizetype words_chars = write_file(words, kind.make_words(length));
    std::printf("a line of %s characters of %s against one of words, among short lines\n", label, kind.name);
    const auto [a, b] = alternate(blob, blob_chars, kind.name, words, words_chars, "words", pairs, timeout);
    const std::pair<const char*, const char*> around[] = {
        {"open", "File > Open until the text shows"},
        {"ctrl_end", "Ctrl+End"},
        {"ctrl_home", "Ctrl+Home"},
        {"page_down", "Page Down"},
        {"narrower", "window 160 px narrower"},
        {"delete_all", "Ctrl+A + Delete"},
        {"delete_undo", "Undo of the delete"},
    };
    for (const auto& [name, what] : line_steps)
        judge(what, a, b, name, "words");
    for (const auto& [name, what] : around)
        judge(what, a, b, name, "words");
}

// The steps in a line of `length` characters of one kind against the same
// steps in a line of 20 000 of that kind: met within 0.5 s and 1.25 times
// the short line's step and 50 ms.
void run_megabytes(const QTemporaryDir& dir, const long_line& kind, qsizetype length, const char* label, int pairs,
                   double timeout)
{
    constexpr qsizetype short_length = 20000;
    const QString long_path = dir.filePath(QStringLiteral("%1-long-%2.txt").arg(QLatin1String(kind.name)).arg(length));
    const QString short_path = dir.filePath(QStringLiteral("%1-short.txt").arg(QLatin1String(kind.name)));
    const qsizetype long_chars = write_file(long_path, kind.make(length));
    const qsizetype short_chars = write_file(short_path, kind.make(short_length));
    std::printf("a line of %s characters of %s against one of 20 000, among short lines\n", label, kind.name);
    const auto [a, b] = alternate(long_path, long_chars, label, short_path, short_chars, "20 000", pairs, timeout);
    for (const auto& [name, what] : line_steps) {
        std::vector<double> mine, theirs;
        bool met = true;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const auto x = a[i].figures.find(name);
            const auto y = b[i].figures.find(name);
            if (x == a[i].figures.end() || y == b[i].figures.end()) {
                met = false;
                continue;
            }
            mine.push_back(x->second);
            theirs.push_back(y->second);
            met = met && x->second <= 0.5 && x->second <= 1.25 * y->second + 0.050;
        }
        if (mine.empty()) {
            std::printf("  %-34s not measured\n", what);
            continue;
        }
        std::printf("  %-34s %.3f vs %.3f s (20 000), worst %.3f  %s\n", what, median(mine), median(theirs),
                    *std::max_element(mine.begin(), mine.end()), met ? "met" : "MISSED");
    }
    for (const auto& [name, what] : questions) {
        std::vector<double> mine, theirs;
        for (const child_result& r : a)
            if (const auto x = r.figures.find(name); x != r.figures.end())
                mine.push_back(x->second);
        for (const child_result& r : b)
            if (const auto y = r.figures.find(name); y != r.figures.end())
                theirs.push_back(y->second);
        if (mine.empty()) {
            std::printf("  %-34s not measured\n", what);
            continue;
        }
        const double worst = *std::max_element(mine.begin(), mine.end());
        std::printf("  %-34s %.4f vs %.4f s (20 000), worst %.4f  goal <= 0.010 s %s\n", what, median(mine),
                    theirs.empty() ? 0.0 : median(theirs), worst, worst <= 0.010 ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

// A scroll-bar jump into each line without a cluster boundary, and the steps
// there: each met within 0.5 s, the step and the longest turn after it.
void run_clusters(const QTemporaryDir& dir, int pairs, double timeout)
{
    for (const cluster_kind& kind : cluster_kinds) {
        const QString path = dir.filePath(QStringLiteral("clusters.txt"));
        const qsizetype chars = write_short_lines_around_empty(path);
        std::printf("a line of 400 000 units of %s among short lines\n", kind.name);
        std::vector<child_result> runs;
        for (int i = 0; i < pairs; ++i) {
            runs.push_back(run_child(QStringLiteral("pelkora"), QStringLiteral("clusters-") + QLatin1String(kind.key),
                                     path, chars, timeout));
            print_runs(kind.key, i + 1, runs.back());
        }
        std::map<std::string, std::vector<double>> figures;
        for (const child_result& run : runs)
            for (const auto& [figure, value] : run.figures)
                figures[figure].push_back(value);
        // The file opened and the line pasted make the text; the steps
        // after are judged.
        double worst = 0;
        std::string worst_step;
        for (const auto& [figure, values] : figures) {
            const double longest = *std::max_element(values.begin(), values.end());
            if (figure.rfind("open", 0) != 0 && figure.rfind("paste", 0) != 0 && longest >= worst) {
                worst = longest;
                worst_step = figure;
            }
        }
        std::printf("  the longest hold of a step or after it: %.3f s (%s)  %s\n", worst, worst_step.c_str(),
                    worst_step.empty() || worst > 0.5 ? "MISSED" : "met");
        std::fflush(stdout);
    }
}

// The machine's load average over the last minute, as the system tells it.
std::string load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().split(' ').value(0).toStdString();
}

// Emoji sequences as users send them: families (with skin tones), hands
// with skin tones, flags, a space now and then.
QString emoji_line(qsizetype length)
{
    static const QString sequences[] = {
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
        QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F468\U0001F3FD\u200D\U0001F466\U0001F3FD"),
        QStringLiteral("\U0001F44B\U0001F3FD"),
        QStringLiteral("\U0001F44D\U0001F3FF"),
        QStringLiteral("\U0001F1E9\U0001F1EA"),
        QStringLiteral("\U0001F1EB\U0001F1F7"),
        QStringLiteral("\U0001F1EF\U0001F1F5"),
    };
    QString line;
    line.reserve(length + 32);
    quint32 state = 2468;
    for (int n = 0; line.size() < length; ++n) {
        state = state * 1103515245u + 12345u;
        line += sequences[(state >> 16) % std::size(sequences)];
        if (n % 7 == 6)
            line += QLatin1Char(' ');
    }
    line.truncate(length);
    // Not ending inside a sequence's pair.
    if (line.back().isHighSurrogate())
        line.chop(1);
    return line;
}

QString flags_line(qsizetype length)
{
    static const QString flags[] = {QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                                    QStringLiteral("\U0001F1EF\U0001F1F5"), QStringLiteral("\U0001F1FA\U0001F1F8")};
    QString line;
    line.reserve(length + 4);
    for (int n = 0; line.size() + 4 <= length; ++n)
        line += flags[n % std::size(flags)];
    return line;
}

// A key, a scroll-bar jump and Ctrl+End in long lines of emoji, and the same
// in a line of words of 2 MB, each against a plain QTextEdit holding the
// same file: met at 1.0 times the plain program. The figures of a quiet
// machine are to be within 0.25 s a key and 0.5 s a jump.
void run_emoji(const QTemporaryDir& dir, int pairs, double timeout)
{
    struct emoji_file {
        const char* name;
        QString (*make)(qsizetype length);
        qsizetype length;
    };
    const emoji_file files[] = {
        {"54 000 units of emoji sequences", emoji_line, 54000},
        {"300 000 units of flags", flags_line, 300000},
        {"300 000 units of emoji sequences", emoji_line, 300000},
        {"2 MB of emoji sequences", emoji_line, 2 << 20},
        {"2 MB of words", words_line, 2 << 20},
    };
    const std::pair<const char*, const char*> steps[] = {
        {"jump", "a scroll-bar jump into its middle"},
        {"click", "a click there"},
        {"letter", "a letter there"},
        {"backspace", "a Backspace there"},
        {"ctrl_end", "Ctrl+End (the line's end in view)"},
        {"up_to_end", "Up onto its last row"},
        {"letter_end", "a letter there"},
    };
    for (const emoji_file& file : files) {
        const QString path = dir.filePath(QStringLiteral("emoji-%1.txt").arg(file.length));
        const qsizetype chars = write_file(path, file.make(file.length));
        std::printf("a line of %s among short lines, against plain QTextEdit, load %s\n", file.name,
                    load_average().c_str());
        std::vector<child_result> a, b;
        for (int i = 0; i < pairs; ++i) {
            a.push_back(run_child(QStringLiteral("pelkora"), QStringLiteral("emoji"), path, chars, timeout));
            b.push_back(run_child(QStringLiteral("plain"), QStringLiteral("emoji"), path, chars, timeout));
            print_runs("Pelkora", i + 1, a.back());
            print_runs("plain", i + 1, b.back());
        }
        for (const auto& [name, what] : steps)
            judge(what, a, b, name, "plain", 1.0);
    }
}

void run_paste(const QTemporaryDir& dir, int pairs, double timeout)
{
    const QString path = dir.filePath(QStringLiteral("short.txt"));
    QString text;
    for (int i = 0; i < 2 * short_lines_before; ++i)
        text += QStringLiteral("short line %1\n").arg(i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.close();
    const qsizetype chars = text.size() / 2;
    std::printf("a paste of three lines of %d letters into short lines, then its Undo and Redo, against plain "
                "QTextEdit\n",
                pasted_line);
    std::vector<child_result> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(run_child(QStringLiteral("pelkora"), QStringLiteral("paste"), path, chars, timeout));
        b.push_back(run_child(QStringLiteral("plain"), QStringLiteral("paste"), path, chars, timeout));
        print_runs("Pelkora", i + 1, a.back());
        print_runs("plain", i + 1, b.back());
    }
    judge("the paste", a, b, "paste", "plain");
    judge("its Undo", a, b, "paste_undo", "plain");
    judge("its Redo", a, b, "paste_redo", "plain");
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 7 && std::string(argv[1]) == "--child") {
        int child_argc = 1;
        const QString what = QString::fromLocal8Bit(argv[3]);
        const QString path = QString::fromLocal8Bit(argv[4]);
        const qsizetype chars = std::strtoll(argv[5], nullptr, 10);
        const double timeout = std::strtod(argv[6], nullptr);
        if (std::string(argv[2]) == "pelkora")
            return bench::in_whole_program(child_argc, argv,
                                           [&](quobit::ui::desktop::desktop_application& application) {
                                               return pelkora_child(application, what, path, chars, timeout);
                                           });
        return plain_child(child_argc, argv, what, path, chars, timeout);
    }
    int pairs = 5;
    double timeout = 60;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pairs")
            pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--timeout")
            timeout = std::strtod(argv[i + 1], nullptr);
        else if (option == "--only")
            only = argv[i + 1];
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("%d alternating pairs, platform %s, step time-out %.0f s\n", pairs,
                qgetenv("QT_QPA_PLATFORM").constData(), timeout);
    const long_line base64{"base64", base64_line, words_line};
    if (only.empty() || only == "blob") {
        run_blob(dir, base64, 400000, "400 000", pairs, timeout);
        run_blob(dir, base64, 2 << 20, "2 MB (2 097 152)", pairs, timeout);
    }
    if (only.empty() || only == "megabytes") {
        for (const long_line& kind : {base64, long_line{"words", words_line, words_line}}) {
            run_megabytes(dir, kind, 2 << 20, "2 MB", pairs, timeout);
            run_megabytes(dir, kind, 8 << 20, "8 MB", pairs, timeout);
        }
    }
    if (only.empty() || only == "korean")
        run_blob(dir, {"Korean without spaces", korean_line, korean_words_line}, 200000, "200 000", pairs, timeout);
    if (only.empty() || only == "marks")
        run_blob(dir, {"runs ending in combining marks", marks_line, words_line}, 400000, "400 000", pairs, timeout);
    if (only.empty() || only == "clusters")
        run_clusters(dir, pairs, timeout);
    if (only.empty() || only == "paste")
        run_paste(dir, pairs, timeout);
    if (only.empty() || only == "emoji")
        run_emoji(dir, pairs, timeout);
    return 0;
}
