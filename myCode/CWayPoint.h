// CWayPoint: a named point on the globe that writes one trace line whenever
// it is constructed, copied, assigned, moved or destroyed.

#ifndef CWAYPOINT_H
#define CWAYPOINT_H

#include <string>

// The address text of pv: "0x" and the whole address in lowercase hexadecimal.
// Every address the trace shows is written with it, so one object's address
// reads the same in its print line and in the histories that name it, on
// every standard library (not all write a pointer with "0x").
std::string hexString(const void* pv);

class CWayPoint
{
public:
    CWayPoint();
    CWayPoint(const CWayPoint& wp);
    CWayPoint(std::string name, double latitude, double longitude);
    ~CWayPoint();
    CWayPoint& operator=(const CWayPoint& wp);
    // Declaring the copy operations and the destructor suppresses the implicit
    // move operations: every copy, even from a temporary, is a traced copy.

    void print() const;
    [[nodiscard]] std::string getName() const;
    [[nodiscard]] bool eastOf(const CWayPoint& other) const;
    void printLongitudeRelation(const CWayPoint& other) const;
    CWayPoint& move(double dLat, double dLon);

private:
    static int noInst;  // waypoints alive right now
    std::string m_Name;
    std::string m_Text;  // history: where this object was copied or assigned from
    double m_Latitude;
    double m_Longitude;
};

#endif
