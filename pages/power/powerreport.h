#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "records/powerreportdata.h"

// The printed report of the Optical Power page: a PDF document, A4 landscape, that opens with the
// operator's Company, User and Note, the model, the date and the record count, lists the records
// as the grid shows them (the column header on every page, the meter's range marks picked out)
// and ends with a chart of power against record number per wavelength. While the page shows
// bands, the first page also names the position, its limits and the counts per wavelength, the
// table has a band column beside each power and the charts draw the three limits.
struct ReportHeading {
    QString company;
    QString user;
    QString note;
    QString model;
    QString date;
    QStringList bands =
        {};  // the position, its limits, the counts: a line each; empty without bands
};

// The tint behind a marked cell of the report's table.
QColor ReportMarkFill(tarvex::power::RangeMark mark);

QByteArray PowerReportPdf(const ReportHeading& heading, const tarvex::power::ReportTable& table,
                          const std::vector<tarvex::power::ChartSeries>& charts);
