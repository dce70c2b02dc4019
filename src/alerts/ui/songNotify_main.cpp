/*
 * Runs the modal dialog in which the user edits the notify list and the alert options held by the
 * attached TSongAlerts. Open fills the controls from that object and moves the window to its saved
 * place. The Add, Replace and Delete buttons then change only the list widget, and nothing reaches
 * TSongAlerts until OK copies the rows and options back and saves them. Cancel, Escape and closing
 * the window all go through CancelClick, which rereads the stored options, and done records the
 * window position however the dialog closes. Attach belongs before Open, because Fill, OkClick,
 * CancelClick and the placement code all skip their work while no TSongAlerts is attached.
 */
#include "songNotify_main.h"

#include "core/ui/skinpicture.h"

#include "alerts/songalerts.h"
#include "core/strings.h"
#include "core/trace.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Shown by OpenFromButton when chat is not connected; the user's OK or Cancel decides whether the
// dialog opens at all.
const QString TSongNotification::ConnectQuestion =
    QStringLiteral("Inorder to receive notification, you must be connected to Chat. \r\nWould you "
                   "like to connect now?");
const QString TSongNotification::ConnectHint =
    QStringLiteral("You can also specify 'Connect to Chat on Startup' in the Chat tab in Config.");
// Asked by ShortWordConfirmed before an entry shorter than TNotifyList::ShortEntry is added or
// written over a row.
const QString TSongNotification::ShortWordQuestion =
    QStringLiteral("Adding short or common words may generate too many hits.\r\nAre you sure you "
                   "want to do this?");

namespace {
// Enter in the edit acts as Add and is consumed there.
class TEnterFilter : public QObject {
public:
    // Parented to the watched edit, so it is deleted together with SongEdit.
    TEnterFilter(QObject* owner, std::function<void()> onEnter)
        : QObject(owner), FOnEnter(std::move(onEnter)) {}
    // Only Return and keypad Enter are taken. Returning true stops the key from going on to the
    // edit and the dialog, and every other event passes on untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        FOnEnter();
        return true;
    }

private:
    std::function<void()> FOnEnter;
};
} // namespace

TSongNotification::TSongNotification(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Song Notification"));
    auto* layout = new QVBoxLayout(this);
    NotifyCheckBox =
        new QCheckBox(QStringLiteral("Notify me when the following song or artist is played:"));
    layout->addWidget(NotifyCheckBox);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    SongList = new QListWidget;
    SongEdit = new QLineEdit;
    SongEdit->setPlaceholderText(QStringLiteral("Song or artist"));
    left->addWidget(SongList, 1);
    left->addWidget(SongEdit);
    auto* buttons = new QVBoxLayout;
    Add = new QPushButton(QStringLiteral("&Add"));
    Replace = new QPushButton(QStringLiteral("&Replace"));
    Delete = new QPushButton(QStringLiteral("&Delete"));
    MarkSkinPicture(*Add, "btn_add.bmp");
    MarkSkinPicture(*Replace, "btn_replace.bmp");
    MarkSkinPicture(*Delete, "btn_del.bmp");
    // Auto-default is off on every push button, so a focused button does not take Enter; the
    // filter installed below turns Enter in the edit into Add.
    for (QPushButton* b : {Add, Replace, Delete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    middle->addLayout(left, 1);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);
    BitratePlayable =
        new QRadioButton(QStringLiteral("Only notify me of songs that work well at my bitrate."));
    BitrateAll = new QRadioButton(QStringLiteral("Notify me of all songs, regardless of bitrate."));
    layout->addWidget(BitratePlayable);
    layout->addWidget(BitrateAll);
    DesktopNotifyCheckBox =
        new QCheckBox(QStringLiteral("Also tell me on the desktop (a notification with Listen)"));
    layout->addWidget(DesktopNotifyCheckBox);
    auto* panel = new QHBoxLayout;
    ok_butt = new QPushButton(QStringLiteral("OK"));
    cancel_butt = new QPushButton(QStringLiteral("Cancel"));
    ok_butt->setAutoDefault(false);
    cancel_butt->setAutoDefault(false);
    panel->addStretch(1);
    panel->addWidget(ok_butt);
    panel->addWidget(cancel_butt);
    layout->addLayout(panel);
    resize(440, 360);

    connect(SongEdit, &QLineEdit::textChanged, this, &TSongNotification::UpdateButtons);
    // Clicking a row copies its text into the edit, ready for Replace. UpdateButtons also runs
    // directly, so the buttons follow the click even when the edit's text did not change.
    connect(SongList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SongEdit->setText(item->text());
        UpdateButtons();
    });
    connect(SongList, &QListWidget::currentRowChanged, this, &TSongNotification::UpdateButtons);
    connect(NotifyCheckBox, &QCheckBox::clicked, this, &TSongNotification::UpdateButtons);
    // Enter goes through AddClick, so it is refused in the same cases as the Add button.
    SongEdit->installEventFilter(new TEnterFilter(SongEdit, [this] { AddClick(); }));
    connect(Add, &QPushButton::clicked, this, &TSongNotification::AddClick);
    connect(Replace, &QPushButton::clicked, this, &TSongNotification::ReplaceClick);
    connect(Delete, &QPushButton::clicked, this, &TSongNotification::DeleteClick);
    connect(ok_butt, &QPushButton::clicked, this, &TSongNotification::OkClick);
    connect(cancel_butt, &QPushButton::clicked, this, &TSongNotification::CancelClick);
}

void TSongNotification::Attach(TSongAlerts* alerts, TPrompt prompt) {
    FAlerts = alerts;
    FPrompt = std::move(prompt);
}

// With no ChatConnected callback set, the chat check is skipped. Declining, or having no prompt
// attached, returns false without opening the dialog. Accepting calls ConnectChat if it is set,
// shows the hint, and opens the dialog whatever the connection result. True means the dialog was
// shown and has closed, not that it was accepted.
bool TSongNotification::OpenFromButton() {
    if (ChatConnected && !ChatConnected()) {
        if (!FPrompt || !FPrompt(ConnectQuestion, Res::ApplicationTitle, TPromptKind::Information,
                                 TPromptButtons::OkCancel))
            return false;
        if (ConnectChat)
            ConnectChat();
        FPrompt(ConnectHint, Res::ApplicationTitle, TPromptKind::Information, TPromptButtons::Ok);
    }
    Open();
    return true;
}

// Returns exec()'s result: Accepted from OK, Rejected from Cancel or Escape. Only the saved
// top-left corner is restored; the size stays as it is.
int TSongNotification::Open() {
    Fill();
    if (FAlerts)
        if (const auto placement = ReadPlacement(FAlerts->Registry(), RegKeys::Notification))
            move(placement->Left, placement->Top);
    return exec();
}

// Runs before the base done hides the window, so isVisible is still true here. A done on a dialog
// that was never shown writes nothing. For example, at 100,50 with a size of 440x360 the stored
// placement is Left 100, Top 50, Right 540, Bottom 410.
void TSongNotification::done(int result) {
    // The window's place is kept with the options, whichever way it closes.
    if (FAlerts && isVisible()) {
        TWindowPlacement p;
        p.Left = x();
        p.Top = y();
        p.Right = x() + width();
        p.Bottom = y() + height();
        WritePlacement(FAlerts->Registry(), RegKeys::Notification, p);
    }
    QDialog::done(result);
}

// Both edit and list are cleared first, so a reopened dialog shows only the stored entries and not
// last time's unsaved edits. The two radio buttons are set as a pair, so exactly one is checked.
void TSongNotification::Fill() {
    SongEdit->clear();
    SongList->clear();
    if (FAlerts) {
        SongList->addItems(FAlerts->List.Entries());
        NotifyCheckBox->setChecked(FAlerts->Options.Notify);
        BitratePlayable->setChecked(FAlerts->Options.BitratePlayable);
        BitrateAll->setChecked(!FAlerts->Options.BitratePlayable);
        DesktopNotifyCheckBox->setChecked(FAlerts->Options.DesktopNotify);
    }
    // No row is current after filling, so Replace and Delete start disabled until the user picks a
    // row.
    SongList->setCurrentRow(-1);
    UpdateButtons();
    Delete->setEnabled(false);
}

// With Notify unchecked, the list, both radio buttons and all three edit buttons are disabled,
// while the edit and the desktop box stay usable. Add needs text, Delete needs a current row, and
// Replace needs both.
void TSongNotification::UpdateButtons() {
    const bool on = NotifyCheckBox->isChecked();
    const bool text = !SongEdit->text().isEmpty();
    const bool selected = SongList->currentRow() >= 0;
    SongList->setEnabled(on);
    BitratePlayable->setEnabled(on);
    BitrateAll->setEnabled(on);
    Add->setEnabled(on && text);
    Replace->setEnabled(on && text && selected);
    Delete->setEnabled(on && selected);
}

// Text at least TNotifyList::ShortEntry characters long passes without asking. Shorter text passes
// only when a prompt is attached and the user answers Yes, so with no prompt it is refused.
bool TSongNotification::ShortWordConfirmed(const QString& text) {
    if (text.size() >= TNotifyList::ShortEntry)
        return true;
    return FPrompt && FPrompt(ShortWordQuestion, Res::WarningCaption, TPromptKind::Warning,
                              TPromptButtons::YesNo);
}

QStringList TSongNotification::Rows() const {
    QStringList rows;
    for (int i = 0; i < SongList->count(); ++i)
        rows << SongList->item(i)->text();
    return rows;
}

// The text is added only when TNotifyList::Holds does not find it among the rows. The edit is
// cleared either way, so entering a duplicate just empties the field. A refused short word leaves
// its text in the edit.
void TSongNotification::AddClick() {
    const QString text = SongEdit->text();
    if (text.isEmpty() || !NotifyCheckBox->isChecked() || !ShortWordConfirmed(text))
        return;
    if (!TNotifyList::Holds(Rows(), text))
        SongList->addItem(text);
    SongEdit->clear();
    UpdateButtons();
}

// Overwrites the current row in place and leaves the text in the edit; Holds is not consulted
// here.
void TSongNotification::ReplaceClick() {
    QListWidgetItem* item = SongList->currentItem();
    const QString text = SongEdit->text();
    if (text.isEmpty() || !item || !ShortWordConfirmed(text))
        return;
    item->setText(text);
    UpdateButtons();
}

// takeItem only detaches the item from the widget, so it is deleted here. Clearing the current row
// afterwards disables Replace and Delete until another row is picked.
void TSongNotification::DeleteClick() {
    const int row = SongList->currentRow();
    if (row < 0)
        return;
    delete SongList->takeItem(row);
    SongList->setCurrentRow(-1);
    UpdateButtons();
}

// The list is saved first. A failed save is reported with the file path and error, but the options
// are still stored and the dialog still closes. A failure to store the options only goes to the
// console.
void TSongNotification::OkClick() {
    if (FAlerts) {
        FAlerts->List.SetEntries(Rows());
        QString error;
        if (!FAlerts->List.Save(&error) && FPrompt)
            FPrompt("Your song list could not be saved to " + FAlerts->List.FilePath() + ": " +
                        error,
                    Res::ErrorCaption, TPromptKind::Error, TPromptButtons::Ok);
        FAlerts->Options.Notify = NotifyCheckBox->isChecked();
        FAlerts->Options.BitratePlayable = BitratePlayable->isChecked();
        FAlerts->Options.DesktopNotify = DesktopNotifyCheckBox->isChecked();
        if (!FAlerts->SaveOptions())
            ConsoleWrite("The notification options could not be stored", 1);
    }
    done(QDialog::Accepted);
}

// List edits need no undo here: they live only in the widget until OK, and Fill rebuilds the
// widget on the next open.
void TSongNotification::CancelClick() {
    if (FAlerts)
        FAlerts->ReadOptions(); // the check box and the radio buttons are undone
    done(QDialog::Rejected);
}
