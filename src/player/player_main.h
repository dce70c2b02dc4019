#pragma once
// The player bar. For now the entry point that the station actions call: it shows what it
// would play; the players themselves come with their own work.

#include <QWidget>
#include <memory>

class QLabel;
class TSCServer;

class Tplayer_form : public QWidget {
    Q_OBJECT
public:
    explicit Tplayer_form(QWidget* owner = nullptr);
    ~Tplayer_form() override;

    // Chooses the player for the station and starts it; `owned` keeps a station that is in no
    // list row (a station link) alive while it plays.
    void LaunchServer(TSCServer* station, std::unique_ptr<TSCServer> owned = nullptr);
    QString StationLine() const;

private:
    QLabel* FDisplay = nullptr;
    std::unique_ptr<TSCServer> FOwned;
};
