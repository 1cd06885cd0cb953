// The demonstration: waypoints handed to functions by value, by address and by
// reference, handed back by value, by address and by reference, and moved.

#include "CWayPoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The address of a local is known to be dangling once its function returns,
// and compilers act on that: GCC returns a null pointer instead, even at -O0.
// Going through a volatile object hides where the address came from, so the
// caller gets exactly the address the local had. Nothing ever reads through it.
CWayPoint* opaqueAddress(CWayPoint& wp)
{
    CWayPoint* volatile address = &wp;
    return address;
}

// wp is a copy the caller makes before the call; pWp and rWp are the caller's own objects.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is what this shows
void fkt3(CWayPoint wp, CWayPoint* pWp, CWayPoint& rWp)
{
    std::cout << "        in fkt3:  wp: ";
    wp.print();
    std::cout << "        in fkt3: pWp: ";
    pWp->print();
    std::cout << "        in fkt3: rWp: ";
    rWp.print();
}

// The braced list initialises the caller's object itself: C++17 guarantees
// that no temporary and no copy is made, with or without -fno-elide-constructors.
CWayPoint fkt()
{
    return {"fkt", 0.0, 0.0};
}

// A parameter can never be built in the caller's result: returning it copies it.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the copies are what this shows
CWayPoint fkt(CWayPoint wp)
{
    std::cout << "    in fkt( wp ): wp: ";
    wp.print();
    return wp;
}

// Sound: the caller owns the heap object and deletes it.
CWayPoint* pFkt()
{
    return new CWayPoint("pFkt", 0.0, 0.0);
}

// Wrong: the caller gets a copy, and the heap object's only address dies with pWp.
CWayPoint fktFALSCH()
{
    auto* pWp = new CWayPoint("fktFALSCH", 0.0, 0.0);
    return *pWp;
}

// Wrong: wp is destroyed on return, so the caller gets the address of nothing.
CWayPoint* pFktFALSCH()
{
    CWayPoint wp("pFktFALSCH", 0.0, 0.0);
    return opaqueAddress(wp);
}

// Wrong in the same way: a reference to a local that is destroyed on return.
CWayPoint& rFktFALSCH()
{
    CWayPoint wp("rFktFALSCH", 0.0, 0.0);
    return *opaqueAddress(wp);
}

// Works, but the caller has to know that it must delete what a reference refers to.
CWayPoint& rFktMOEGLICHaberSINNLOS(double x)
{
    return *new CWayPoint("rFktMOEGLICHaberSINNLOS", x, 2.0);
}

// The trace is this program's only result: a run that could not write all of
// it, the destroyed lines at the very end included, has failed. Once a write
// has failed the stream stays bad and writes nothing more, so errno still
// holds the reason.
bool traceWritten()
{
    const int reason = errno;
    if (std::cout.flush()) {
        return true;
    }
    std::cerr << "waypoint-demo: write error: " << std::strerror(reason != 0 ? reason : EIO) << std::endl;
    return false;
}

}  // namespace

int main()
{
    {
        // Handing a waypoint to a function by value, by address and by reference.
        CWayPoint wp1("Eins", 1.0, 1.0);
        CWayPoint wp2("Zwei", 1.0, 2.0);
        CWayPoint wp3("Drei", 1.0, 3.0);

        std::cout << "in main before fkt3( wp1, &wp2, wp3 );" << std::endl;
        fkt3(wp1, &wp2, wp3);  // the copy of wp1 dies at the end of this statement
        std::cout << "in main after return from fkt3" << std::endl;
        std::cout << std::endl;

        auto* pWp1 = new CWayPoint("pEins", 2.0, 1.0);
        auto* pWp2 = new CWayPoint("pZwei", 2.0, 2.0);
        auto* pWp3 = new CWayPoint("pDrei", 2.0, 3.0);

        std::cout << "in main before fkt3( *pWp1, pWp2, *pWp3 );" << std::endl;
        fkt3(*pWp1, pWp2, *pWp3);
        std::cout << "in main after return from fkt3" << std::endl;
        delete pWp1;
        delete pWp2;
        delete pWp3;
        std::cout << std::endl;
        std::cout << std::endl;

        // Returning waypoints by value.
        CWayPoint wp = fkt();  // made in place: one init line, at wp's own address
        std::cout << "in main: wp from fkt: ";
        wp.print();
        std::cout << std::endl;

        CWayPoint wp4("Vier", 3.0, 4.0);
        std::cout << "in main wp4 from fkt: ";
        wp4.print();
        // A copy for the parameter, a copy for the result, an assignment; then the
        // result temporary and the parameter die, in reverse order of construction.
        wp = fkt(wp4);
        std::cout << "in main: wp from fkt: ";
        wp.print();
        std::cout << std::endl;

        // Returning addresses and references.
        CWayPoint* pWp = pFkt();
        std::cout << "in main pWp from fkt: ";
        pWp->print();
        delete pWp;
        std::cout << std::endl;
        std::cout << std::endl;

        wp = fktFALSCH();
        std::cout << "in main: wp from fktFALSCH: ";
        wp.print();
        std::cout
            << "      <= memory leak (no way to delete internally generated object => CWaypoint object left after "
               "return from main)"
            << std::endl;
        std::cout << std::endl;

        // The dangling addresses are only printed, never followed.
        pWp = pFktFALSCH();
        std::cout << "in main: pWp from pFktFALSCH:   " << hexString(pWp)
                  << " <= dangling reference (no more valid after auto delete on return)" << std::endl;
        std::cout << std::endl;

        pWp = &rFktFALSCH();
        std::cout << "in main: pWp from rFktFALSCH:   " << hexString(pWp)
                  << " <= dangling reference (no more valid after auto delete on return)" << std::endl;
        std::cout << std::endl;

        pWp = &rFktMOEGLICHaberSINNLOS(1.0);
        std::cout << "in main: pWP from rFktMOEGLICHaberSINNLOS(1): ";
        pWp->print();
        delete pWp;
        std::cout << std::endl;

        CWayPoint& rWp = rFktMOEGLICHaberSINNLOS(2.0);
        std::cout << "in main: rWP from rFktMOEGLICHaberSINNLOS(2): ";
        rWp.print();
        delete &rWp;
        std::cout << std::endl;
        std::cout << std::endl;

        // Chained movement: both moves act on wp4, which is then assigned to wp.
        wp = wp4.move(-2.0, -1.0).move(-1.0, -3.0);
        std::cout << "in main wp from move: ";
        wp.print();
        std::cout << std::endl;
        std::cout << std::endl;

        std::cout << "\"before\" return from main" << std::endl;
    }  // wp4, wp, wp3, wp2 and wp1 are destroyed here, in this order

    return traceWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
}
