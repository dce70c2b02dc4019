#pragma once
// The tips window: a short guide to the list, with links to help and feedback and the
// "Show Tips on Startup" choice (the setting "showtips": empty shows them, "X" does not).

#include <QDialog>

class QCheckBox;
class TSettingsStore;

class Ttip_form : public QDialog {
    Q_OBJECT
public:
    // Shows itself at once when the settings say tips are wanted at start-up.
    explicit Ttip_form(TSettingsStore* settings, QWidget* owner = nullptr);
    QCheckBox* showtips_box = nullptr;

    // Shows the window above the others (also where no window manager keeps it on top).
    void ShowTips();

private:
    TSettingsStore* FSettings;
};
