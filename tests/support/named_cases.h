// Tables of named cases for the parameterised tests. Each case has a
// `name` (letters, digits and underscores), which names its test:
//
//     INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::ValuesIn(CASES), CaseName());
//
// and which GoogleTest prints for it, given `using namedCases::operator<<;`
// in the namespace of the case's type.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

namespace namedCases {

template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.name)
{
    return os << c.name;
}

}  // namespace namedCases
