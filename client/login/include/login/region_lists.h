// The registration dialog's province, city and county lists from
// "ProvinceList.luac", with the name-to-code maps of cities and counties,
// and the nickname word check against "CharList.luac". Each fill reads the
// region script afresh from "login.gxp"; running it again is skipped while
// its bytes are unchanged (a data script runs without libraries, so the same
// bytes always build the same tables).
#pragma once
#include <map>
#include <string>
#include <string_view>
#include "login/res_script.h"

class QComboBox;

class CRegionLists {
 public:
  // The three lists (not owned) and the dialog's script holder.
  CRegionLists(QComboBox* province, QComboBox* city, QComboBox* county, CResScript& script);

  // Points the fills at the dialog's three lists.
  void SetLists(QComboBox* province, QComboBox* city, QComboBox* county) {
    province_ = province;
    city_ = city;
    county_ = county;
  }

  void FillProvinces();
  void FillCities();
  void FillCounties();
  // Empty when the name was never listed.
  std::u16string CityCode(std::u16string_view name) const;
  std::u16string CountyCode(std::u16string_view name) const;
  // True when the nickname contains a word of "CHARLIST" (exact, case-sensitive).
  bool HasSensitiveWord(std::u16string_view nickname);

  const std::map<std::u16string, std::u16string>& CityMap() const { return cities_; }
  const std::map<std::u16string, std::u16string>& CountyMap() const { return counties_; }

 private:
  bool LoadScript(const char* entry, CResScript& into);
  bool LoadRegionScript();
  // Calls `each` for every value table of the "CITY" field of the table on top.
  template <typename F>
  void ForEachChild(F&& each);

  QComboBox* province_;
  QComboBox* city_;
  QComboBox* county_;
  CResScript& script_;  // the dialog's: the word list
  CResScript region_;   // the last run of the region script
  std::string regionBytes_;
  std::map<std::u16string, std::u16string> cities_;
  std::map<std::u16string, std::u16string> counties_;
};
