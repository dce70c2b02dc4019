/*
 * A tool window that collects trace text on three read-out pages and runs typed commands. Write
 * sends each line to the page for its channel, or holds it in FHeld while Pause is ticked, and
 * clicking Pause moves the held lines onto their pages. The constructor makes the window the
 * console sink and the destructor gives that role up. An event filter on the command line turns
 * Enter into SendCommand, which hands the split words to every registered listener.
 */
#include "WinCons.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Channel 2 goes to page 1 and channel 3 to page 2; every other channel, including 0, 1 and
// negative ones, goes to page 0.
int PageOf(int channel) {
    return channel == 2 ? 1 : channel == 3 ? 2 : 0;
}
} // namespace

TWinConsole::TWinConsole(const QString& title1, const QString& title2, const QString& title3,
                         QWidget* owner)
    : QWidget(owner, Qt::Tool) {
    setWindowTitle("WinConsole");
    resize(805, 260);
    setStyleSheet("QPlainTextEdit, QLineEdit { color: yellow; background: blue; "
                  "font-family: sans-serif; font-size: 8pt; }");

    Pages = new QTabWidget(this);
    const QString titles[3] = {title1, title2, title3};
    for (int i = 0; i < 3; ++i) {
        Memo[i] = new QPlainTextEdit(Pages);
        Memo[i]->setObjectName(QString("Memo%1").arg(i + 1));
        // Only the first page can be edited by hand; the other two are read-only.
        Memo[i]->setReadOnly(i > 0);
        Pages->addTab(Memo[i], titles[i]);
    }
    PausedBox = new QCheckBox("Pause", this);
    AutoSwitch = new QCheckBox("AutoSwitch", this);
    AutoSwitch->setChecked(true);
    Clear = new QPushButton("Clear", this);
    Edit1 = new QLineEdit(this);
    // The window filters Edit1's keys itself, so Enter and the back-quote key are handled before
    // the line edit sees them.
    Edit1->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Edit1, 1);
    bottom->addWidget(PausedBox);
    bottom->addWidget(AutoSwitch);
    bottom->addWidget(Clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);

    connect(PausedBox, &QCheckBox::clicked, this, [this] { PausedBoxClick(); });
    connect(Clear, &QPushButton::clicked, this, [this] { ClearClick(); });

    // From here on, trace output goes to this window until the destructor gives the sink up.
    SetConsoleSink(this);
    show();
}

TWinConsole::~TWinConsole() {
    // Set first, so any Write that arrives while the child widgets are being destroyed returns at
    // once.
    FDestroying = true;
    // The sink is cleared only while it is still this window, so a console made later keeps its
    // place.
    if (ConsoleSink() == this)
        SetConsoleSink(nullptr);
}

void TWinConsole::Write(const QString& text, int channel) {
    if (FDestroying)
        return;
    const int page = PageOf(channel);
    const QString line = ">" + text;
    // Any trace line brings a hidden console back onto the screen.
    if (isHidden())
        show();
    if (PausedBox->isChecked())
        FHeld[page] << line;
    else
        Memo[page]->appendPlainText(line);
    // The pages do not switch while paused, so the page being read stays in place.
    if (AutoSwitch->isChecked() && !PausedBox->isChecked())
        Pages->setCurrentIndex(page);
}

void TWinConsole::PausedBoxClick() {
    // Runs on every click of Pause. Ticking it finds FHeld empty, because nothing is held until it
    // is ticked, so only unticking moves lines. Each page gets its held lines in the order they
    // arrived.
    for (int page = 0; page < 3; ++page) {
        for (const QString& line : FHeld[page])
            Memo[page]->appendPlainText(line);
        FHeld[page].clear();
    }
}

void TWinConsole::ClearClick() {
    // Clears only the page that is showing. Lines still held in FHeld for that page are kept.
    Memo[Pages->currentIndex()]->clear();
}

void TWinConsole::RegisterListener(ICommandListener* listener) {
    FListeners.push_back(listener);
}

void TWinConsole::SendCommand(const QString& line) {
    const QStringList words = SplitCommandLine(line);
    // Each listener gets the same word list, in the order of registration. A listener registered
    // twice runs twice.
    for (ICommandListener* listener : FListeners)
        listener->ConsoleCommand(words);
}

bool TWinConsole::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Kept before the line is cleared, so the back-quote key can put it back.
                FLastCommand = Edit1->text();
                SendCommand(FLastCommand);
                Edit1->clear();
                // Returning true keeps the key from the line edit and from the window's
                // keyPressEvent.
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_QuoteLeft) {
            Edit1->setText(FLastCommand); // the key left of 1 recalls the last command
            return true;
        }
    }
    // Every other event, and any event for another object, goes the normal way.
    return QWidget::eventFilter(watched, event);
}

void TWinConsole::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window itself and not a child control only beep, and are accepted so
    // they go no further.
    QApplication::beep();
    event->accept();
}
