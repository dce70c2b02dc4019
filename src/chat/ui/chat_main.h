#pragma once
// The chat window: one channel's coloured transcript with links, the input line with its
// history, the topic line, the member list and the column of chat buttons. The chat module
// sets its `Client` and `Channel`.

#include "chat/chatlines.h"
#include "chat/chatmod_main.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QToolButton;
class TChannel;
class TIRCClient;
class TSettingsStore;

class Tchat_form : public QWidget, public IChatView {
    Q_OBJECT
public:
    static constexpr int MaxLines = 500;

    explicit Tchat_form(QWidget* owner = nullptr);
    ~Tchat_form() override;

    TIRCClient* Client = nullptr;
    TChannel* Channel = nullptr;
    TChatModule* Module = nullptr;
    // Web links in the transcript open through the click-through redirect with these settings.
    const TSettingsStore* Settings = nullptr;

    // The one way text enters the transcript.
    void AddLine(const TChatLine& line);
    int LineCount() const;
    // The topic line (and, with a user, the topic line kind in the transcript).
    void ShowTopic(const QString& byNick, bool withLine);
    // The member list from the channel: @ops, +voiced, others, sorted.
    void RebuildNames();
    // The selected member without its @ or +; empty (and the user told) when none is.
    QString SelectedName();
    // Runs a typed line as Enter in the input line does.
    void Enter(const QString& typed);

    // What the chat module asks of the window.
    TChannel* ViewChannel() const override { return Channel; }
    void SetViewChannel(TChannel* channel) override;
    bool Locked() const override;
    QString Caption() const override { return windowTitle(); }
    void SetCaption(const QString& caption) override;
    void ShowLine(const TChatLine& line) override { AddLine(line); }
    void ShowTopicOf(const QString& byNick, bool withLine) override { ShowTopic(byNick, withLine); }
    void RebuildMembers() override { RebuildNames(); }
    void SetConnectPressed(bool pressed) override;
    void ShowView() override;

    QTextBrowser* mainchat = nullptr;
    QLineEdit* mainline = nullptr;
    QLabel* topiclabel = nullptr;
    QListWidget* name_box = nullptr;
    QToolButton *connect_butt = nullptr, *leavechan_butt = nullptr, *chanlist_butt = nullptr,
                *sendmsg_butt = nullptr, *sendfile_butt = nullptr, *chanlock_butt = nullptr,
                *kick_butt = nullptr, *kickban_butt = nullptr;

    std::function<void(const QString& text)> ShowMessage;
    // The channel list was asked for (the window layer shows it).
    std::function<void()> OnChannelListWanted;
    // A file is to be sent to `nick` (the window layer opens the transfer window).
    std::function<void(const QString& nick)> OnSendFile;
    // A close request: the window goes back to where it docks (the window layer puts it there).
    std::function<void(Tchat_form*)> OnDockBack;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void MarkUnseen();
    void ScrollToEnd();
    TInputHistory FHistory;
};

// The chat window shown or activated last; lines that belong to no window go there.
extern Tchat_form* CurrentChatWindow;
