#pragma once
// The banner area at the top of the main window: 495 x 57 pixels, hidden until a banner has
// loaded; an animated GIF loops, a still picture stands; a click is passed on.

#include "browser/bannerimage.h"

#include <QBuffer>
#include <QFrame>
#include <QMovie>
#include <functional>
#include <memory>

class QLabel;

class TBannerArea : public QFrame {
    Q_OBJECT
public:
    explicit TBannerArea(QWidget* parent = nullptr);
    ~TBannerArea() override;

    void ShowBanner(const TBannerPicture& picture);
    void HideBanner();
    bool Animated() const { return FMovie != nullptr; }
    std::function<void()> OnClick;

    static constexpr int AreaWidth = 495, AreaHeight = 57;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* FImage;
    // The movie reads from the buffer: both live as long as the banner shows.
    QByteArray FGif;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QMovie> FMovie;
};
