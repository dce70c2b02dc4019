// The X11 side of a desktop toolbar: the EWMH dock window type and strut properties.

#include "appbar.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Returns null when there is no QGuiApplication or the program is not running on X11, which makes
// ReserveScreenEdge do nothing.
Display* X11Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

void ReserveScreenEdge(QWindow* window, TAppBarEdge edge, int height) {
    Display* display = X11Display();
    if (!display || !window)
        return;
    const Window id = Window(window->winId());
    const Atom strut = XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False);
    const Atom strutOld = XInternAtom(display, "_NET_WM_STRUT", False);
    // Any edge other than Top or Bottom deletes both strut properties. The dock window type set by
    // an earlier call is left in place.
    if (edge != TAppBarEdge::Top && edge != TAppBarEdge::Bottom) {
        XDeleteProperty(display, id, strut);
        XDeleteProperty(display, id, strutOld);
        XFlush(display);
        return;
    }
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    // Format-32 property data is read as long-sized items, which is why the Atom and
    // StrutPartial's longs are passed directly.
    XChangeProperty(display, id, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect geometry = screen->geometry();
    // Strut values are in root window coordinates. The union of every screen's geometry gives the
    // extent that StrutPartial measures the thickness against.
    QRect root;
    for (const QScreen* s : QGuiApplication::screens())
        root |= s->geometry();
    const std::array<long, 12> values = StrutPartial(edge, geometry, root, height);
    XChangeProperty(display, id, strut, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), 12);
    // The older _NET_WM_STRUT takes only the first four values: the left, right, top and bottom
    // thicknesses.
    XChangeProperty(display, id, strutOld, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), 4);
    // Sends the queued requests now, without waiting for any reply.
    XFlush(display);
}
