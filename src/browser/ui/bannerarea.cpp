/*
 * Shows a banner in a label inside a fixed-height frame. GIF data plays as a movie that restarts
 * whenever it finishes, reading from a buffer over the frame's own copy of the bytes. Otherwise
 * the still image is shown. A left-button release inside the frame calls OnClick when it is set.
 */
#include "bannerarea.h"

#include <QLabel>
#include <QMouseEvent>

TBannerArea::TBannerArea(QWidget* parent) : QFrame(parent), FImage(new QLabel(this)) {
    setFixedHeight(AreaHeight);
    setMaximumWidth(AreaWidth);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Click for more");
    FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

TBannerArea::~TBannerArea() {
    // FImage is a child and outlives the movie members, which are destroyed first, so the label
    // must let go of the movie here.
    FImage->setMovie(nullptr);
}

void TBannerArea::ShowBanner(const TBannerPicture& picture) {
    // The label drops the movie before the movie is destroyed. The movie then goes before the
    // buffer it reads from.
    FImage->setMovie(nullptr);
    FMovie.reset();
    FBuffer.reset();
    if (!picture.Gif.isEmpty()) {
        // The bytes are copied into FGif so the buffer reads data the frame owns for as long as
        // the movie plays.
        FGif = picture.Gif;
        FBuffer = std::make_unique<QBuffer>(&FGif);
        FBuffer->open(QIODevice::ReadOnly);
        FMovie = std::make_unique<QMovie>(FBuffer.get(), "gif");
        FImage->setMovie(FMovie.get());
        FMovie->start(); // a GIF's own loop count is ignored: banners loop for ever
        connect(FMovie.get(), &QMovie::finished, FMovie.get(), &QMovie::start);
    } else {
        FImage->setPixmap(QPixmap::fromImage(picture.Still));
    }
    // The size comes from Still even for a GIF and is clipped to the area; for example, 600x80
    // becomes 495x57.
    const QSize size = picture.Still.size().boundedTo(QSize(AreaWidth, AreaHeight));
    FImage->setFixedSize(size);
    setFixedWidth(size.width());
    FImage->show();
    show();
}

void TBannerArea::HideBanner() {
    hide();
    FImage->hide();
}

void TBannerArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
    QFrame::mouseReleaseEvent(event);
}
