// The help window of the save panel.
#pragma once

#include <QDialog>

namespace tunelarke
{

// How to save the sung song, step by step, with one button "Ok" that closes it. UI thread only.
class frmhlp final : public QDialog
{
    Q_OBJECT
  public:
    explicit frmhlp(QWidget* parent = nullptr);

    static const QString& heading();
    static const QString& steps();
};

}  // namespace tunelarke
