#pragma once
// The channel list window ("Channel List"): the server's channels with their user counts and
// topics, running totals in the status line, Refresh and Join.

#include "chat/channellistmodel.h"
#include "chat/chatmod_main.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TIRCClient;

class Tchannellist_form : public QWidget, public IChannelListView {
    Q_OBJECT
public:
    explicit Tchannellist_form(QWidget* owner = nullptr);

    // The engine that Refresh and Join talk to.
    TIRCClient* Client = nullptr;
    // Message boxes; a test may replace it.
    std::function<void(const QString& text)> ShowMessage;

    void StartChannelInfo() override;
    void AddChannelInfo(const QString& name, int count, const QString& topic) override;
    void EndChannelInfo() override;

    TChannelListModel& Model() { return FModel; }
    QTableView* channelview = nullptr;
    QPushButton *refresh_butt = nullptr, *join_butt = nullptr;
    QProgressBar* busy = nullptr;
    QLabel* totals = nullptr;

    void JoinSelected();

private:
    void UpdateTotals();
    TChannelListModel FModel;
};
