#pragma once
// The application object: routes exceptions that escape event handlers to the installed
// handler, or shows them in a box captioned with the application title.

#include <QApplication>
#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `message` the default way, or passes it to OnException when one is installed.
    void HandleException(const QString& message);

    std::function<void(const QString& message)> OnException;
};
