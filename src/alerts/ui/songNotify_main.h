#pragma once
// The notification dialog: the user's notify list (songs or artists to be alerted about) and
// whether and at which bit rates to be alerted. Created once at start-up and reused.

#include "core/prompt.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TSongAlerts;

class TSongNotification : public QDialog {
    Q_OBJECT
public:
    explicit TSongNotification(QWidget* owner = nullptr);

    // The list and options it edits, and the boxes it asks with.
    void Attach(TSongAlerts* alerts, TPrompt prompt);
    // True when chat is connected; `ConnectChat` connects it.
    std::function<bool()> ChatConnected;
    std::function<void()> ConnectChat;

    // The main window's button and the What's Playing prompt: asks to connect to chat first
    // when it is not, then shows the dialog. False when the user declined.
    bool OpenFromButton();
    // Fills the controls from the list and options and shows the dialog modally.
    int Open();
    // The controls from the list and the options, as the dialog opens.
    void Fill();

    // Controls, named as the dialog's own.
    QCheckBox* NotifyCheckBox = nullptr;
    QCheckBox* DesktopNotifyCheckBox = nullptr; // alerts also as desktop notifications
    QListWidget* SongList = nullptr;
    QLineEdit* SongEdit = nullptr;
    QPushButton *Add = nullptr, *Replace = nullptr, *Delete = nullptr;
    QRadioButton *BitratePlayable = nullptr, *BitrateAll = nullptr;
    QPushButton *ok_butt = nullptr, *cancel_butt = nullptr;

    void UpdateButtons();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void OkClick();
    void CancelClick();

    static const QString ConnectQuestion;
    static const QString ConnectHint;
    static const QString ShortWordQuestion;

    void done(int result) override;

protected:
    void reject() override { CancelClick(); }

private:
    bool ShortWordConfirmed(const QString& text);
    QStringList Rows() const;

    TSongAlerts* FAlerts = nullptr;
    TPrompt FPrompt;
};
