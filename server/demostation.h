#pragma once
// A demo station on loopback: a real stream endpoint with a rotating song title that counts
// its listeners. MP3 stations answer like SHOUTcast (ICY, icy-metaint StreamTitle blocks) from
// a short MP3 loop; framed stations send PCM in the framed "Windows Audio" format.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct TDemoStationConfig {
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 0;
    bool Framed = false;
    QString Name, Genre;
    QStringList Titles;
    int TitleSeconds = 20;
    int RequestTimeoutMs = 10000;
};

class TDemoStation : public QObject {
    Q_OBJECT
public:
    TDemoStation(TDemoStationConfig config, QByteArray mp3Loop, QObject* parent = nullptr);
    ~TDemoStation() override;

    bool Start(QString* error);
    int Listeners() const { return int(FListeners.size()); }
    QString Title() const { return FConfig.Titles.value(FTitleIndex); }
    const TDemoStationConfig& Config() const { return FConfig; }

    // Listeners or the title changed.
    std::function<void(TDemoStation*)> OnChanged;

    static constexpr int MetaInterval = 16000;
    static constexpr int Mp3BytesPerSecond = 16000;   // 128 kbit/s
    static constexpr int PcmRate = 11025;             // mono, 16 bits
    static constexpr qint64 MaxQueuedBytes = 1 << 20; // a listener that does not read loses audio

private:
    struct TListener;
    void Accept();
    void Begin(TListener& l);
    void Tick();
    void SendMp3(TListener& l, qsizetype bytes);
    void SendPcm(TListener& l, int samples);
    void Drop(QTcpSocket* socket);
    static QByteArray PcmSamples(int count, uint64_t& phase);

    TDemoStationConfig FConfig;
    QByteArray FLoop;
    QTcpServer* FServer = nullptr;
    QTimer* FTick = nullptr;
    QTimer* FTitleTimer = nullptr;
    int FTitleIndex = 0;
    std::vector<std::unique_ptr<TListener>> FPending;   // reading their request
    std::vector<std::unique_ptr<TListener>> FListeners; // streaming
};
