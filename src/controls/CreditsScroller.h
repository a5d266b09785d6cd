#pragma once
// Scrolling credits: lines centred on black inside a white border, moving up one pixel per
// step and starting again from below once every line has left the top.

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class TCreditsScroller : public QWidget {
    Q_OBJECT
public:
    explicit TCreditsScroller(QWidget* parent = nullptr);

    // One text of lines joined by CR LF.
    void SetText(const QString& text);
    QStringList Lines() const { return FLines; }
    void SetStepInterval(int ms) { FTimer.setInterval(ms); }
    void SetTextColor(const QColor& color);
    void Start();
    void Stop() { FTimer.stop(); }
    bool Animating() const { return FTimer.isActive(); }

    // The top of the first line, relative to the control's top.
    int FirstLineTop() const { return FTop; }
    int LineHeight() const;
    // One timer step: all lines move up one pixel, wrapping as described above.
    void Step();

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Restart();

    QStringList FLines;
    QColor FTextColor = Qt::white;
    QTimer FTimer;
    int FTop = 0;
};
