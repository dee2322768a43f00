// The input source list of the main window, Combo1.
#include "SourceList.h"

#include "platform/InputSources.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace tunelarke
{

// Puts the names of the input sources into a combo box and hands the chosen index back to the
// sources object. A user's pick and the end of a fill both go through Combo1_Click, so the source
// is set and marked selected in one place.
SourceList::SourceList(QComboBox& Combo1, InputSources& sources, QObject* parent)
    : QObject(parent), m_combo(Combo1), m_sources(sources)
{
    connect(&m_combo, &QComboBox::activated, this, [this] { Combo1_Click(); });
}

void SourceList::FillSourceList()
{
    {
        const QSignalBlocker quiet(m_combo);
        m_combo.clear();
    }
    const int last = m_sources.LastSource();
    if (last < 0)
        return;
    int choice = m_sources.SourceIndex();
    {
        const QSignalBlocker quiet(m_combo);
        for (int i = 0; i <= last; ++i) {
            // SourceName takes no index, so the loop has to move the current source along; the
            // click at the end sets it to the choice.
            m_sources.setSourceIndex(i);
            const QString name = m_sources.SourceName();
            m_combo.addItem(name);
            if (name.contains(QLatin1String("mic"), Qt::CaseInsensitive))
                choice = i;
        }
        m_combo.setCurrentIndex(choice);
    }
    // The combo box sends activated for a user's pick only, so the choice made here is applied by
    // hand.
    Combo1_Click();
}

void SourceList::Combo1_Click()
{
    m_sources.setSourceIndex(m_combo.currentIndex());
    m_sources.setSourceSelected(true);
}

}  // namespace tunelarke
