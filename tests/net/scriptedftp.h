#pragma once
// A small FTP server of the tests that answers from a script, for the replies real servers
// never send.

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

// A server that answers from a script: each command's reply lines; "PASV" names an address
// that is not ours and a port where `payload` is served.
class ScriptedServer {
public:
    std::map<QByteArray, QByteArray> Replies; // command word -> reply text (CR LF lines)
    QByteArray Greeting = "220 scripted\r\n";
    QByteArray Payload;
    QStringList Commands;

    ScriptedServer() {
        control.listen(QHostAddress::LocalHost, 0);
        data.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&control, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = control.nextPendingConnection();
            s->write(Greeting);
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    Commands << QString::fromLatin1(line);
                    const QByteArray word = line.split(' ').value(0);
                    if (word == "PASV") {
                        s->write("227 Entering Passive Mode (10,99,99,99," +
                                 QByteArray::number(data.serverPort() >> 8) + "," +
                                 QByteArray::number(data.serverPort() & 255) + ")\r\n");
                    } else if (word == "SIZE" && !Replies.count(word)) {
                        s->write("213 " + QByteArray::number(Payload.size()) + "\r\n");
                    } else if (word == "RETR" && !Replies.count(word)) {
                        s->write("150 here it comes\r\n");
                        if (QTcpSocket* d = data.nextPendingConnection()) {
                            d->write(Payload);
                            d->disconnectFromHost();
                        }
                        s->write("226 done\r\n");
                    } else {
                        s->write(Replies.count(word) ? Replies[word] : "200 ok\r\n");
                    }
                }
            });
        });
    }
    quint16 Port() const { return control.serverPort(); }

private:
    QTcpServer control, data;
};
