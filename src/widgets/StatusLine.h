// The status line and its hints.
#pragma once

#include <QHash>
#include <QLineEdit>
#include <QPointer>

class QMouseEvent;

namespace tunelarke
{

// The one-line status text box "status" at the foot of the main window. Commands write their
// progress words here; resting the mouse on a control writes that control's hint, and moving it
// over the window's background writes one blank. UI thread only.
class StatusLine final : public QLineEdit
{
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Moving the mouse over `control` writes `hint`; moving it over `background` writes " ".
    void setHint(QWidget* control, const QString& hint);
    void setBackground(QWidget* background);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isOverBackground(const QMouseEvent* event) const;

    QHash<QObject*, QString> m_hints;
    QPointer<QWidget> m_background;
};

}  // namespace tunelarke
