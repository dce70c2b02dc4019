/*
 * A chat window for one channel, made of a transcript capped at MaxLines, a topic label, a member
 * list and an input line with history. Buttons and the member menu become typed commands through
 * Enter, which passes them to RunChatInput and echoes the lines it returns. CurrentChatWindow
 * follows whichever window was last shown or activated. Any other window that gets a line has "* "
 * put before its caption, and that caption is mirrored on its tab when the window is docked in a
 * QTabWidget.
 */
#include "chat_main.h"

#include "core/ui/skinpicture.h"

#include "chat/chatmod_main.h"
#include "chat/ircclient.h"
#include "core/strings.h"
#include "core/ui/urlopen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

// Set by ShowView, showEvent and activation; a window clears it in its destructor when it points
// to that window.
Tchat_form* CurrentChatWindow = nullptr;

namespace {

// Web addresses in a line become links.
QString WithLinks(const QString& escaped) {
    // An address runs from a listed scheme up to the first whitespace, '<', '>' or '"'; \1 puts
    // the whole match both in href and as the link text.
    static const QRegularExpression link(
        R"(\b((?:https?|ftp|file|mailto|gopher|nntp|prospero|telnet|news|wais):[^\s<>"]+))");
    QString out = escaped;
    out.replace(link, R"(<a href="\1">\1</a>)");
    return out;
}

} // namespace

Tchat_form::Tchat_form(QWidget* owner) : QWidget(owner) {
    setWindowTitle("Chat");
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    topiclabel = new QLabel("Topic:", this);
    mainchat = new QTextBrowser(this);
    mainchat->setOpenLinks(false);
    mainchat->setOpenExternalLinks(false);
    mainchat->setUndoRedoEnabled(false); // an undo history would grow with every line
    mainline = new QLineEdit(this);
    mainline->installEventFilter(this);
    left->addWidget(topiclabel);
    left->addWidget(mainchat, 1);
    left->addWidget(mainline);
    outer->addLayout(left, 1);

    name_box = new QListWidget(this);
    name_box->setSortingEnabled(true);
    name_box->setFixedWidth(140);
    name_box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(name_box, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The member under the pointer is the one the menu acts on.
        if (QListWidgetItem* item = name_box->itemAt(at))
            name_box->setCurrentItem(item);
        // Each action clicks the matching button, so the menu and the buttons share one code path.
        QMenu menu(this);
        menu.addAction("&Send Message", sendmsg_butt, &QToolButton::click);
        menu.addAction("Send &File", sendfile_butt, &QToolButton::click);
        menu.addAction("&Kick", kick_butt, &QToolButton::click);
        menu.addAction("&Kick / Ban", kickban_butt, &QToolButton::click);
        menu.addAction("&Whois", this, [this] {
            const QString name = SelectedName();
            if (!name.isEmpty())
                Enter("/whois " + name);
        });
        menu.exec(name_box->viewport()->mapToGlobal(at));
    });
    outer->addWidget(name_box);

    auto* buttons = new QVBoxLayout;
    // Each button is added to the column in creation order, so the order of the calls below is the
    // on-screen order.
    const auto button = [&](const QString& text, const QString& hint, bool checkable = false) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(checkable);
        buttons->addWidget(b);
        return b;
    };
    connect_butt = button("Connect", "Connect / Disconnect from chat", true);
    leavechan_butt = button("Leave", "Leave Channel");
    chanlist_butt = button("Channels", "Channel List");
    sendmsg_butt = button("Message", "Send a private message to the selected person");
    sendfile_butt = button("Send File", "Send a file to the selected person");
    chanlock_butt = button("Lock", "Don't leave this channel when auto-joining", true);
    kick_butt = button("Kick", "Kick the selected user from the channel");
    kickban_butt = button("Kick/Ban", "Kick the selected user and ban them from rejoining");
    for (const auto& [b, picture] :
         {std::pair{connect_butt, "cbtn_condis.bmp"}, std::pair{leavechan_butt, "cbtn_leave.bmp"},
          std::pair{chanlist_butt, "cbtn_channels.bmp"},
          std::pair{sendmsg_butt, "cbtn_privatemes.bmp"},
          std::pair{sendfile_butt, "cbtn_sendfile.bmp"}, std::pair{chanlock_butt, "cbtn_lock.bmp"},
          std::pair{kick_butt, "cbtn_kick.bmp"}, std::pair{kickban_butt, "cbtn_ban.bmp"}})
        MarkSkinPicture(*b, picture);
    chanlock_butt->setChecked(true); // every new window keeps its channel
    buttons->addStretch(1);
    outer->addLayout(buttons);

    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, Res::ApplicationTitle, text);
    };
    connect(connect_butt, &QToolButton::clicked, this, [this](bool down) {
        // Without both a client and a module the button only toggles.
        if (!Client || !Module)
            return;
        if (down) {
            Module->ConnectChat();
            ScrollToEnd();
        } else {
            // Disconnecting is left to the module's timer rather than done here.
            Module->disconnecttimer.start();
        }
    });
    connect(leavechan_butt, &QToolButton::clicked, this, [this] {
        if (Client && Channel)
            Client->Part(Channel->Name());
    });
    connect(chanlist_butt, &QToolButton::clicked, this, [this] { Enter("/list"); });
    connect(sendmsg_butt, &QToolButton::clicked, this, [this] {
        const QString name = SelectedName();
        if (name.isEmpty())
            return;
        // Whatever was already typed follows the "/msg nick " prefix, and the cursor is moved to
        // the end of it.
        mainline->setText("/msg " + name + " " + mainline->text());
        mainline->setFocus();
        mainline->end(false);
        AddLine(ChatLines::PrivateHint());
    });
    connect(sendfile_butt, &QToolButton::clicked, this, [this] {
        const QString name = SelectedName();
        if (!name.isEmpty() && OnSendFile)
            OnSendFile(name);
    });
    connect(kick_butt, &QToolButton::clicked, this, [this] {
        const QString name = SelectedName();
        if (!name.isEmpty() && Channel)
            Enter("/kick " + Channel->Name() + " " + name);
    });
    connect(kickban_butt, &QToolButton::clicked, this, [this] {
        const QString name = SelectedName();
        if (name.isEmpty() || !Channel)
            return;
        // The ban mode is sent before the kick.
        Enter("/mode " + Channel->Name() + " +b " + name);
        Enter("/kick " + Channel->Name() + " " + name);
    });
    connect(mainchat, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (Settings)
            OpenRedirect(*Settings, url.toString(), AreaChatLink);
    });
}

Tchat_form::~Tchat_form() {
    if (CurrentChatWindow == this)
        CurrentChatWindow = nullptr;
}

int Tchat_form::LineCount() const {
    // An empty QTextDocument still has one block, so it counts as zero lines here.
    return mainchat->document()->isEmpty() ? 0 : mainchat->document()->blockCount();
}

void Tchat_form::AddLine(const TChatLine& line) {
    QScrollBar* bar = mainchat->verticalScrollBar();
    // Whether the view was at the bottom is read before the insert, so a reader who has scrolled
    // up is not pulled down.
    const bool atEnd = bar->value() >= bar->maximum();
    QString text;
    // Characters below 32, such as control codes and tabs, are dropped before escaping.
    for (QChar c : line.Text)
        if (c.unicode() >= 32)
            text += c;
    QTextCursor cursor(mainchat->document());
    if (LineCount() >= MaxLines) { // at most 500 lines: the oldest goes
        cursor.movePosition(QTextCursor::Start);
        cursor.select(QTextCursor::BlockUnderCursor);
        // The selection is extended into the next block so that the old paragraph's separator goes
        // with it, rather than leaving an empty line.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    // The first line fills the document's initial empty block; every later one starts a new block.
    if (!mainchat->document()->isEmpty())
        cursor.insertBlock();
    // The text is escaped before links are added, so only the span and the anchors are markup.
    cursor.insertHtml(QString("<span style=\"color:%1\">%2</span>")
                          .arg(line.Colour.name(), WithLinks(text.toHtmlEscaped())));
    if (atEnd)
        ScrollToEnd();
    MarkUnseen();
}

void Tchat_form::SetViewChannel(TChannel* channel) {
    Channel = channel;
    RebuildNames();
}

bool Tchat_form::Locked() const {
    return chanlock_butt->isChecked();
}

void Tchat_form::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    // Docked as a page: the page's caption follows.
    QWidget* stack = parentWidget();
    // A page of a QTabWidget sits inside the tab widget's internal stack, so the tab widget is the
    // parent's parent; a floating window has no such ancestor and only its title changes.
    if (auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
        pages->setTabText(pages->indexOf(this), caption);
}

void Tchat_form::SetConnectPressed(bool pressed) {
    // Signals are blocked while the state is set, so nothing connected to the button reacts to
    // this change.
    const QSignalBlocker block(connect_butt);
    connect_butt->setChecked(pressed);
}

void Tchat_form::ShowView() {
    show();
    QWidget* stack = parentWidget();
    if (auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
        pages->setCurrentWidget(this);
    CurrentChatWindow = this;
    // mid(2) removes the two-character "* " mark added by MarkUnseen.
    if (windowTitle().startsWith(u'*'))
        SetCaption(windowTitle().mid(2));
}

void Tchat_form::MarkUnseen() {
    QString caption = windowTitle();
    if (caption.isEmpty())
        return;
    // The current window loses any mark; any other window gains one, added only once.
    if (CurrentChatWindow == this) {
        if (caption.startsWith(u'*'))
            SetCaption(caption.mid(2));
    } else if (!caption.startsWith(u'*')) {
        SetCaption("* " + caption);
    }
}

void Tchat_form::ScrollToEnd() {
    mainchat->verticalScrollBar()->setValue(mainchat->verticalScrollBar()->maximum());
}

void Tchat_form::ShowTopic(const QString& byNick, bool withLine) {
    // With no channel the topic is shown as empty.
    const QString topic = Channel ? Channel->Topic() : QString();
    if (withLine)
        AddLine(ChatLines::Topic(byNick, topic));
    topiclabel->setText(" Topic: " + topic);
    topiclabel->setToolTip(topic);
}

void Tchat_form::RebuildNames() {
    name_box->clear();
    if (!Channel)
        return;
    for (const TChannelMember& m : Channel->Members())
        name_box->addItem((m.Flags & MemberOp)      ? "@" + m.Nick()
                          : (m.Flags & MemberVoice) ? "+" + m.Nick()
                                                    : m.Nick());
}

QString Tchat_form::SelectedName() {
    const QListWidgetItem* item = name_box->currentItem();
    // A current item that is not selected counts as no selection, and the user is told.
    if (!item || !item->isSelected()) {
        if (ShowMessage)
            ShowMessage("You must select a name first");
        return {};
    }
    QString name = item->text();
    // One leading '+' or '@' is removed, matching the prefix RebuildNames adds.
    if (name.startsWith(u'+') || name.startsWith(u'@'))
        name.remove(0, 1);
    return name;
}

void Tchat_form::Enter(const QString& typed) {
    if (!Client)
        return;
    // With no channel the input runs with an empty channel name.
    const TChatInputResult r = RunChatInput(*Client, Channel ? Channel->Name() : QString(), typed);
    for (const TChatLine& line : r.Lines)
        AddLine(line);
    if (r.ListRequested && OnChannelListWanted)
        OnChannelListWanted();
}

bool Tchat_form::eventFilter(QObject* watched, QEvent* event) {
    if (watched != mainline || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString typed = mainline->text();
        // The line is stored in the history before it runs, and the input is cleared before Enter,
        // so any text placed by command handling stays.
        FHistory.Add(typed);
        mainline->clear();
        Enter(typed);
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const std::optional<QString> entry =
            key == Qt::Key_Up ? FHistory.Older() : FHistory.Newer();
        // Going past either end of the history beeps and leaves the input as it is.
        if (entry) {
            mainline->setText(*entry);
            mainline->end(false);
        } else {
            QApplication::beep();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Tchat_form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CurrentChatWindow = this;
    ScrollToEnd();
}

void Tchat_form::closeEvent(QCloseEvent* event) {
    // A chat window never closes: its channel is left and, floating, it docks back.
    if (!OnDockBack) {
        QWidget::closeEvent(event);
        return;
    }
    // The close is refused; leaving the channel and docking back happen instead.
    event->ignore();
    leavechan_butt->click();
    OnDockBack(this);
}

void Tchat_form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    CurrentChatWindow = this;
    if (Module)
        Module->SetActive(true);
    // Here only the window title loses the mark, through setWindowTitle, rather than through
    // SetCaption.
    if (windowTitle().startsWith(u'*'))
        setWindowTitle(windowTitle().mid(2));
}
