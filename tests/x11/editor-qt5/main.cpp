// The real-desktop tests' Qt 5 editor: one window with a plain-text editor, driven line by line on
// standard input so a test can set its state without the accessibility bus it checks. Prints
// "ready" once its window is active with the text focused, and answers every command with one
// line: "set <text>" (the caret goes to the end), "caret <n>", "select <from> <to>", "text", "keys" (the keys pressed
// since the last "keys"), "pid", "caret-rect" and "field-rect": "rect x y w h", the caret's and the
// text's rectangles as the toolkit lays them out, in screen pixels from the screen's top left. In texts, here and in answers,
// a backslash and n stand for a line break. Its accessibility must be switched on in its environment.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

struct Editor {
    QWidget* window = nullptr;
    QPlainTextEdit* text = nullptr;
    bool announced = false;
    std::string keys;
    std::string pending; // what stdin held after its last full line
};

void writeLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Answers once the events this command caused (the accessibility bridge's among them) are out.
void reply(const std::string& line)
{
    QTimer::singleShot(0, [line] { writeLine(line); });
}

QString unescaped(const std::string& text)
{
    QString out = QString::fromStdString(text);
    out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return out;
}

std::string caretRect(Editor& editor)
{
    const QRect local = editor.text->cursorRect();
    const QPoint topLeft = editor.text->viewport()->mapToGlobal(local.topLeft());
    return "rect " + std::to_string(topLeft.x()) + " " + std::to_string(topLeft.y()) + " "
           + std::to_string(local.width()) + " " + std::to_string(local.height());
}

std::string fieldRect(Editor& editor)
{
    const QPoint topLeft = editor.text->mapToGlobal(QPoint(0, 0));
    return "rect " + std::to_string(topLeft.x()) + " " + std::to_string(topLeft.y()) + " "
           + std::to_string(editor.text->width()) + " " + std::to_string(editor.text->height());
}

void handle(Editor& editor, const std::string& line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "set") {
        editor.text->setPlainText(unescaped(rest));
        editor.text->moveCursor(QTextCursor::End);
        return reply("ok");
    }
    if (verb == "caret") {
        QTextCursor cursor = editor.text->textCursor();
        cursor.setPosition(std::stoi(rest.empty() ? "0" : rest));
        editor.text->setTextCursor(cursor);
        return reply("ok");
    }
    if (verb == "select") {
        const auto gap = rest.find(' ');
        QTextCursor cursor = editor.text->textCursor();
        cursor.setPosition(std::atoi(rest.c_str()));
        cursor.setPosition(gap == std::string::npos ? 0 : std::atoi(rest.c_str() + gap + 1), QTextCursor::KeepAnchor);
        editor.text->setTextCursor(cursor);
        return reply("ok");
    }
    if (verb == "text") {
        QString text = editor.text->toPlainText();
        text.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
        return reply("text " + text.toStdString());
    }
    if (verb == "caret-rect")
        return reply(caretRect(editor));
    if (verb == "field-rect")
        return reply(fieldRect(editor));
    if (verb == "pid")
        return reply(std::to_string(getpid()));
    if (verb == "keys") {
        std::string keys;
        keys.swap(editor.keys);
        return reply("keys" + keys);
    }
    reply("error unknown command");
}

// Records every key before the editor handles it, so a test sees exactly which keys arrived.
class KeyRecorder final : public QObject {
public:
    explicit KeyRecorder(Editor& editor) : m_editor(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched == m_editor.text) {
            const auto* key = static_cast<QKeyEvent*>(event);
            m_editor.keys += " " + QKeySequence(key->key()).toString().toStdString();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Editor& m_editor;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Editor editor;
    // Nested as applications nest it, in a window away from the screen's corner.
    editor.window = new QWidget();
    editor.window->setWindowTitle(QStringLiteral("Test Editor Qt"));
    auto* layout = new QVBoxLayout(editor.window);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new QLabel(QStringLiteral("Notes")));
    editor.text = new QPlainTextEdit();
    layout->addWidget(editor.text);
    editor.window->setGeometry(120, 90, 480, 320);
    KeyRecorder recorder(editor);
    editor.text->installEventFilter(&recorder);

    auto announce = [&editor] {
        if (editor.announced || !editor.text->isActiveWindow() || !editor.text->hasFocus())
            return;
        editor.announced = true;
        reply("ready");
    };
    QObject::connect(&application, &QApplication::focusChanged, [&](QWidget*, QWidget*) { announce(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                     [&](Qt::ApplicationState) { announce(); });

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        editor.pending.append(chunk, static_cast<std::size_t>(n));
        for (auto nl = editor.pending.find('\n'); nl != std::string::npos; nl = editor.pending.find('\n')) {
            std::string line = editor.pending.substr(0, nl);
            editor.pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            handle(editor, line);
        }
    });

    editor.window->show();
    // Without a window manager nothing hands the new window the input focus: ask for it.
    editor.window->activateWindow();
    editor.text->setFocus();
    const int status = QApplication::exec();
    delete editor.window;
    return status;
}
