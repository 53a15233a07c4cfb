/*
 * Joins Canvas to a private QWidget subclass that paints it and forwards wheel input. The widget
 * keeps a back pointer that the constructor sets and the destructor clears, so events that arrive
 * after the Canvas is gone do nothing. A repaint draws the backdrop's composed image, then gives
 * Paint a Graphics on the widget's painter, primed with the canvas's font, size and bold. Wheel
 * deltas are collected into whole steps before MouseWheel runs.
 */
#include "rt/ui/canvas.h"

#include <QPainter>
#include <QWheelEvent>

#include "rt/core/dispatch.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// One notch of a mouse wheel in Qt's eighths of a degree.
constexpr int WHEEL_STEP = 120;

class CanvasWidget final : public QWidget {
public:
    Canvas* canvas = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!canvas)
            return;
        QPainter painter(this);
        if (const auto& backdrop = canvas->Backdrop())
            painter.drawImage(0, 0, detail::PictureAccess::composed(*backdrop));
        if (!canvas->Paint)
            return;
        auto g = detail::GraphicsAccess::onPainter(painter, width(), height());
        g->SetTextFont(canvas->TextFont());
        g->SetTextSize(canvas->TextSize());
        g->SetBold(canvas->Bold());
        // The canvas pointer is copied so the lambda handed to Dispatch captures a plain local.
        Canvas* target = canvas;
        Dispatch([&] { target->Paint(*g); });
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!canvas || !canvas->MouseWheel || !isEnabled()) {
            event->ignore();
            return;
        }
        // Partial steps of smooth wheels add up until they make a whole one.
        m_pending += event->angleDelta();
        // Qt gives a wheel turned away from the user a positive delta, and the sign is flipped so
        // deltaY above 0 scrolls towards the end. Division truncates towards zero: a pending y of
        // -180 gives stepsY 1 and leaves -60 pending, while -100 gives 0 and waits for more.
        const int stepsX = -m_pending.x() / WHEEL_STEP;
        const int stepsY = -m_pending.y() / WHEEL_STEP;
        m_pending -= QPoint(-stepsX * WHEEL_STEP, -stepsY * WHEEL_STEP);
        if (stepsX == 0 && stepsY == 0) {
            event->accept();
            return;
        }
        const QPoint at = event->position().toPoint();
        detail::ScopedInputEvent input(event->modifiers(), false);
        Canvas* target = canvas;
        const bool taken = DispatchBool([&] { return target->MouseWheel(at.x(), at.y(), stepsX, stepsY); });
        event->setAccepted(taken);
    }

private:
    QPoint m_pending;
};

} // namespace

Canvas::Canvas(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index,
              std::make_unique<detail::ControlImpl>(holder, new CanvasWidget, false))
{
    static_cast<CanvasWidget*>(impl().widget)->canvas = this;
}

Canvas::~Canvas()
{
    // A widget that outlives this canvas then ignores paint and wheel events instead of reaching a
    // destroyed Canvas.
    if (auto* widget = static_cast<CanvasWidget*>(impl().widget))
        widget->canvas = nullptr;
}

void Canvas::SetBackdrop(std::shared_ptr<Picture> picture)
{
    m_backdrop = std::move(picture);
    Refresh();
}

} // namespace rt
