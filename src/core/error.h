#pragma once
// Base of the exceptions the program's components raise where no error event is attached.

#include <QString>
#include <stdexcept>

class EError : public std::runtime_error {
public:
    explicit EError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Raised to end the process from deep inside start-up with a given exit code; the entry
// point catches it, so the normal clean-up (instance socket, settings) still runs.
class EProcessExit : public std::exception {
public:
    explicit EProcessExit(int code) : FCode(code) {}
    int Code() const { return FCode; }
    const char* what() const noexcept override { return "process exit requested"; }

private:
    int FCode;
};
