#pragma once
// The player bar. Until its own work lands this is an empty window of the right class, created in
// its place in the start-up order.

#include <QWidget>

class Tplayer_form : public QWidget {
    Q_OBJECT
public:
    explicit Tplayer_form(QWidget* owner = nullptr) : QWidget(owner) { setWindowTitle("Player"); }
};
