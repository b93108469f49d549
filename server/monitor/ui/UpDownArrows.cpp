/*
 * Draws two stacked arrows and steps a position within a range on left clicks. Presses change the
 * position through SetPosition, which keeps it in range; setting it from code emits no signal.
 */
#include "UpDownArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void UpDownArrows::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // Pulls the current position into the new range.
    SetPosition(m_position);
}

void UpDownArrows::SetPosition(int position)
{
    // std::clamp needs its low bound first, and lower may be the larger one.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    update();
}

void UpDownArrows::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const bool up = event->position().y() < height() / 2.0;
    const int before = m_position;
    // With 0 to 100 the upper half adds 1; with lower 100 and upper 0 the comparison flips and it
    // subtracts 1.
    SetPosition(m_position + (up == (m_upper >= m_lower) ? 1 : -1));
    // At the end of the range the clamp undoes the step, and nothing is emitted.
    if (m_position != before) emit positionChanged(m_position);
}

void UpDownArrows::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit released();
}

void UpDownArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int half = height() / 2;
    const std::pair<QStyle::PrimitiveElement, QRect> arrows[] = {
        {QStyle::PE_IndicatorArrowUp, QRect(0, 0, width(), half)},
        {QStyle::PE_IndicatorArrowDown, QRect(0, half, width(), height() - half)}};
    for (const auto& [arrow, area] : arrows) {
        option.rect = area;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
        style()->drawPrimitive(arrow, &option, &painter, this);
    }
}
