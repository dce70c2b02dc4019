#pragma once
// The Configuration dialog: edits the settings store's dialog values on four pages (General,
// Chat, FireWall/Proxy, Skins). OK stores them all at once, Cancel restores the stored ones.

#include "core/prompt.h"
#include "settings/settingsstore.h"

#include <QComboBox>
#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TPlayerSearch;

// An editable list that asks for its entries each time it drops down.
class TSkinBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

class Tconfig_form : public QDialog {
    Q_OBJECT
public:
    Tconfig_form(TSettingsStore& settings, TPrompt prompt, QWidget* parent = nullptr);
    ~Tconfig_form() override;

    // The controls show the store's values (also when the dialog is shown).
    void LoadControls();
    // The controls' values into the store's values (not yet saved).
    void StoreControls();
    // Recolours the dialog from the store's skin colours.
    void ApplySkinColours();

    // What the dialog changes at once while open (tray icon, banners, interface style):
    // called with the values the controls show, and with the stored ones again on Cancel.
    std::function<void(const TDialogValues&)> OnPreview;
    // After OK saved the values: the proxies, ping mode and the rest take effect.
    std::function<void()> OnApplied;
    // The skins to list, and the load of a chosen skin (false: it did not load; the old look
    // stays and `error` says why).
    std::function<QStringList()> SkinNames;
    std::function<bool(const QString& name, QString& error)> OnSkinChosen;
    // The name of the skin in use (Cancel goes back to the one in use at the dialog's show).
    std::function<QString()> CurrentSkin;
    // The search plan of the player search (tests give a small one).
    std::function<QStringList()> SearchPathOverride;

    // Controls, named as stored.
    QLineEdit *program_dir, *nick, *realname, *age, *email, *zip, *homechanneledit;
    QToolButton *dirfind_butt, *browse_butt;
    QPushButton *other_butt, *demo_butt, *ok_butt, *cancel_butt, *about_butt;
    QComboBox *speedbox, *bufferbox;
    QCheckBox *disablebanners, *use_taskbar, *disablegun, *notify_box;
    QRadioButton *basic_style, *advanced_style;
    QCheckBox *chatconnect, *hidejoins, *noautoaway, *systemframe;
    QCheckBox *useproxies, *usesocksproxies;
    QGroupBox *proxybox, *socksproxybox;
    QLineEdit *proxyaddr, *proxyport, *proxyuser, *proxypass;
    QLineEdit *socksproxyaddr, *socksproxyuser, *socksproxypass;
    QRadioButton *icmppingbutt, *tcppingbutt, *socks4butt, *socks5butt;
    QRadioButton *udpmotdbutt, *httpmotdbutt;
    TSkinBox* skinpathbox;
    QLabel *skinlink, *search_label;
    QTabWidget* pages;

    bool SearchRunning() const;

    void OkClick();
    void CancelClick();
    void AboutClick();

protected:
    void reject() override { CancelClick(); }
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildGeneral();
    QWidget* BuildChat();
    QWidget* BuildProxy();
    QWidget* BuildSkins();
    void DirFindClick();
    void OtherClick();
    void BrowseClick();
    void Preview();
    void ChooseSkin(const QString& name);

    TSettingsStore& FSettings;
    TPrompt FPrompt;
    std::unique_ptr<TPlayerSearch> FSearch;
    QWidget* FButtonPanel = nullptr;
    bool FLoading = false;
    QString FLastSkin, FSkinAtShow;
};
