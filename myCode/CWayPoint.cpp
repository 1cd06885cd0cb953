// CWayPoint: the traced lifecycle, the print line and the coordinate operations.

#include "CWayPoint.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>

std::string hexString(const void* pv)
{
    // "0x", two digits per byte of the widest address, and the terminator:
    // the text is never cut, whatever width the platform's addresses have.
    std::array<char, 2 + 2 * sizeof(std::uintptr_t) + 1> buffer{};
    // %x expects an unsigned int, not a pointer: the address goes through
    // std::uintptr_t and the conversion that matches it.
    std::snprintf(buffer.data(), buffer.size(), "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(pv));
    return buffer.data();
}

int CWayPoint::noInst = 0;

CWayPoint::CWayPoint() : m_Name("???"), m_Latitude(-9999.0), m_Longitude(-9999.0)
{
    ++noInst;
    std::cout << "CWayPoint<init(0)>: " << noInst << " ";
    print();
}

// The history is built before the count changes: if building it throws, no
// object exists and nothing has been counted or written.
CWayPoint::CWayPoint(const CWayPoint& wp)
    : m_Name(wp.m_Name),
      m_Text(" copy of " + hexString(&wp) + " " + wp.m_Name + wp.m_Text),
      m_Latitude(wp.m_Latitude),
      m_Longitude(wp.m_Longitude)
{
    ++noInst;
    std::cout << "CWayPoint<init(1)>: " << noInst << " ";
    print();
}

// The name arrives as the constructor's own read-only copy of the caller's string.
// NOLINTNEXTLINE(performance-unnecessary-value-param): taking it by value is the interface
CWayPoint::CWayPoint(const std::string name, double latitude, double longitude)
    : m_Name(name),
      m_Latitude(latitude),
      m_Longitude(longitude)
{
    ++noInst;
    std::cout << "CWayPoint<init(3)>: " << noInst << " ";
    print();
}

CWayPoint::~CWayPoint()
{
    --noInst;
    std::cout << "      ~CWayPoint(): " << noInst << " ";
    print();
}

CWayPoint& CWayPoint::operator=(const CWayPoint& wp)
{
    if (this != &wp) {
        m_Name = wp.m_Name;
        m_Text = " =  from " + hexString(&wp) + " " + wp.m_Name + wp.m_Text;
        m_Latitude = wp.m_Latitude;
        m_Longitude = wp.m_Longitude;
        std::cout << "CWayPoint<operator=>: ";
        print();
    }
    return *this;
}

void CWayPoint::print() const
{
    // std::endl ends the line and flushes it: each line is out before the next begins.
    std::cout << "WayPoint: " << hexString(this) << " " << m_Name << " <" << m_Latitude << ", " << m_Longitude << ">"
              << m_Text << std::endl;
}

std::string CWayPoint::getName() const
{
    return m_Name;
}

// Any comparison with a NaN is false, so a NaN on either side is never east.
bool CWayPoint::eastOf(const CWayPoint& other) const
{
    return m_Longitude > other.m_Longitude;
}

void CWayPoint::printLongitudeRelation(const CWayPoint& other) const
{
    std::cout << m_Name << (eastOf(other) ? " liegt oestlich von " : " liegt westlich von ") << other.m_Name
              << std::endl;
}

// Returns the object itself, so that moves chain: a.move(1, 2).move(3, 4).
CWayPoint& CWayPoint::move(double dLat, double dLon)
{
    m_Latitude += dLat;
    m_Longitude += dLon;
    std::cout << "CWayPoint::move(.,.): ";
    print();
    return *this;
}
