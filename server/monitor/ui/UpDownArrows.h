#pragma once
// The up-down arrows beside a number box: a position in a range, one step up for a click on the
// upper half, one down for the lower half. positionChanged comes with each step, released when
// the button is let go.
#include <QWidget>

class UpDownArrows : public QWidget {
    Q_OBJECT

public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    // lower may exceed upper; then the up arrow lowers the position.
    void SetRange(int lower, int upper);
    void SetPosition(int position);
    int Position() const { return m_position; }

signals:
    void positionChanged(int position);
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};
