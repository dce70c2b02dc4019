#pragma once
// The channel list window. Until its own work lands this is an empty window of the right class,
// created in its place in the start-up order.

#include <QWidget>

class Tchannellist_form : public QWidget {
    Q_OBJECT
public:
    explicit Tchannellist_form(QWidget* owner = nullptr);
};
