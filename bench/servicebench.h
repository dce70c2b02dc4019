/*
 * Gives the service benchmarks a reproducible station list and a minimal HTTP/1.0 client.
 * BenchStations draws every random field from a generator with a fixed seed, so each benchmark and
 * each run builds the same stations. FetchOnce opens a new loopback connection for each request,
 * sends a bare GET and counts every byte it reads until the server closes; the status line and
 * headers are counted too. The only state kept between calls is FetchOnce's read buffer, one per
 * thread.
 */
#pragma once
// What the service benchmarks share: a directory of generated stations and one blocking GET.

#include "station.h"

#include <QRandomGenerator>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// `count` stations with ten genres, realistic names and titles (the same ones every run).
inline std::vector<TStation> BenchStations(int count) {
    static const char* const genres[] = {"Rock",      "Jazz",  "Pop",    "Metal", "Dance",
                                         "Classical", "Blues", "Trance", "Talk",  "News"};
    // The fixed seed makes the output depend only on count, so both benchmarks and the importer
    // see identical hosts, titles and figures.
    QRandomGenerator rng(7);
    std::vector<TStation> stations;
    stations.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TStation s;
        s.Host = QString("10.%1.%2.%3")
                     .arg(rng.bounded(256))
                     .arg(rng.bounded(256))
                     .arg(1 + rng.bounded(254));
        s.Port = 8000 + i % 1000;
        s.Name = QString("Station %1 - the best %2 around the clock").arg(i).arg(genres[i % 10]);
        // The genre follows i % 10, so each genre gets a tenth of the stations: 5,000 of 50,000.
        s.Genre = genres[i % 10];
        s.HomeURL = QString("http://www.station%1.example/index.html").arg(i);
        s.SongTitle = QString("Artist %1 - Song %2 (Live at the Hall)")
                          .arg(rng.bounded(5000))
                          .arg(rng.bounded(9000));
        // One of 32, 64, 96 or 128.
        s.Bitrate = 32 * (1 + rng.bounded(4));
        s.MaxPlayers = 500;
        s.NumPlayers = rng.bounded(500);
        s.Uptime = 1700000000 + rng.bounded(1000000);
        s.AvgTime = rng.bounded(5000);
        stations.push_back(s);
    }
    return stations;
}

// One GET on 127.0.0.1:`port`; returns the answer's size, or -1.
inline int64_t FetchOnce(uint16_t port, const char* target) {
    // If socket fails, fd is -1, so connect fails and the call returns -1.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const std::string request = std::string("GET ") + target + " HTTP/1.0\r\n\r\n";
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
        close(fd);
        return -1;
    }
    // One 1 MiB buffer per thread, kept across calls, so concurrent clients never share it.
    static thread_local std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    // With HTTP/1.0 and no keep-alive, the server marks the end by closing, and read then returns
    // 0. A read error (-1) also ends the loop, and the bytes counted so far are returned.
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += n;
    close(fd);
    return total;
}
