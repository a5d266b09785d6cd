#pragma once
// A track bar without a selection band unless asked for (the volume bar). Left and Down move
// toward the minimum, Right and Up toward the maximum; the thumb is 18 pixels long.

#include <QSlider>

class TNTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(bool selrangevisible READ SelRangeVisible WRITE SetSelRangeVisible)
public:
    explicit TNTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool SelRangeVisible() const { return FSelRangeVisible; }
    void SetSelRangeVisible(bool visible);
    // The selection band, drawn only while selrangevisible is true.
    void SetSelection(int start, int end);
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FSelRangeVisible = false;
    int FSelStart = 0;
    int FSelEnd = 0;
};
