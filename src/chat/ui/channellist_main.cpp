#include "channellist_main.h"

Tchannellist_form::Tchannellist_form(QWidget* owner) : QWidget(owner) {
    setWindowTitle("Channel List");
}
