#pragma once
// The chat session module: owns the chat connection and the chat windows. Until its own
// work lands it is an empty module created in its place in the start-up order.

#include <QObject>

class TChatModule : public QObject {
    Q_OBJECT
public:
    explicit TChatModule(QObject* owner = nullptr);
};
