#include "chat_main.h"

Tchat_form::Tchat_form(QWidget* owner) : QWidget(owner) {
    setWindowTitle("Chat");
}
