#pragma once
// The song alert popup: a song the user asked for has started on a station. It counts down 30
// seconds and closes itself; Listen plays the station, the station lines show its information,
// the request line opens the notification dialog.

#include "alerts/songalerts.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class TInformUser : public QWidget {
    Q_OBJECT
public:
    // A tool window without owner, above all others; it deletes itself when closed.
    TInformUser(const TSongAlert& alert, int capacity);

    // A launch link to run ("play" or "showinfo").
    std::function<void(const QString& link)> OnLaunchLink;
    // The request line was clicked.
    std::function<void()> OnRequest;

    QLabel *Result = nullptr, *labelBitRate = nullptr, *Title = nullptr, *Server = nullptr,
           *Label4 = nullptr, *Request = nullptr, *Time = nullptr;
    QPushButton *Listen = nullptr, *Cancel = nullptr;

    int SecondsLeft() const { return FSecondsLeft; }
    void ListenClick();
    void InfoClick();

    static const QString Caption;
    static constexpr int Countdown = 30;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TimerTick();
    QString Link(const QString& action) const;

    TSongAlert FAlert;
    int FCapacity;
    int FSecondsLeft = Countdown;
    QTimer* FTimer; // the countdown, a child
};
