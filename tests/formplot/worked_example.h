// The worked example of a chart form: its limits and its labels, for the tests that draw it.
#pragma once

#include "formplot/tv_limt.h"
#include "formplot/tv_plot.h"

namespace tv::formplot::testing {

inline LimitSet WorkedExample() {
  LimitSet ls;
  ls.ucl = 12.15f;
  ls.lcl = 9.85f;
  ls.rangeUcl = 4.23f;
  ls.rangeLcl = 0;
  ls.centerLine = 11.0f;
  ls.averageRange = 2.0f;
  ls.specNominal = 11.0f;
  ls.specUpper = 1.5f;
  ls.specLower = 1.5f;
  ls.intDigits = 2;
  ls.decimals = 2;
  return ls;
}

inline ChartLabels Labels() {
  ChartLabels l;
  l(1) = "SHAFT-100       ";
  l(2) = "S100-A  ";
  l(3) = "DIAMETER       ";
  l(4) = "MM        ";
  l(5) = "MACHINE   ";
  l(6) = "OPERATOR  ";
  l(7) = "SHIFT     ";
  l(8) = "LATHE 4   ";
  l(9) = "J. DOE    ";
  l(10) = "2         ";
  return l;
}

}  // namespace tv::formplot::testing
