#pragma once
// The splash window: borderless, stay-on-top, centred, 350 x 239; closes itself 2.5 s after
// it is shown.

#include <QWidget>

class QTimer;
class TSettingsStore;

class Tmp3splash_form : public QWidget {
    Q_OBJECT
public:
    explicit Tmp3splash_form(const TSettingsStore* settings, QWidget* owner = nullptr);
    static constexpr int CloseAfterMs = 2500;
    QTimer* CloseTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
