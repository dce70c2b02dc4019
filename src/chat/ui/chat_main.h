#pragma once
// The chat window. Until its own work lands this is an empty window of the right class, created in
// its place in the start-up order.

#include <QWidget>

class Tchat_form : public QWidget {
    Q_OBJECT
public:
    explicit Tchat_form(QWidget* owner = nullptr);
};
