// shapes - copy a drawing's shapes through clone(), without knowing their classes
//
// A drawing keeps its shapes through pointers to an abstract base. Copying the drawing asks
// each shape for a copy of itself; clone() guarantees the copy has the shape's own class.

#include <orv/Cloneable.h>
#include <orv/TypeInfo.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class Shape : public virtual orv::Cloneable {
public:
    ~Shape() override = 0;
    virtual double area() const = 0;
    virtual std::string describe() const = 0;

    std::unique_ptr<Shape> copy() const
    {
        return std::unique_ptr<Shape>(dynamic_cast<Shape*>(clone().release()));
    }
};
Shape::~Shape() = default;

class Circle : public Shape {
public:
    explicit Circle(double r) : radius(r) {}
    double area() const override { return 3.14159265358979 * radius * radius; }
    std::string describe() const override { return "circle of radius " + std::to_string(radius); }
    void grow(double factor) { radius *= factor; }

protected:
    Circle* doClone() const override { return new Circle(*this); }

private:
    double radius;
};

class Rectangle : public Shape {
public:
    Rectangle(double w, double h) : width(w), height(h) {}
    double area() const override { return width * height; }
    std::string describe() const override
    {
        return "rectangle " + std::to_string(width) + " x " + std::to_string(height);
    }

protected:
    Rectangle* doClone() const override { return new Rectangle(*this); }

private:
    double width;
    double height;
};

// Forgot its own doClone(): copies would come out as plain rectangles.
class Square : public Rectangle {
public:
    explicit Square(double side) : Rectangle(side, side) {}
};

using Drawing = std::vector<std::unique_ptr<Shape>>;

Drawing copyOf(const Drawing& drawing)
{
    Drawing copy;
    for (const auto& shape : drawing)
        copy.push_back(shape->copy());
    return copy;
}

void print(const char* title, const Drawing& drawing)
{
    std::printf("%s\n", title);
    for (const auto& shape : drawing)
        std::printf("  %-40s area %8.3f\n", shape->describe().c_str(), shape->area());
}

}  // namespace

int main()
{
    Drawing original;
    original.push_back(std::make_unique<Circle>(1.0));
    original.push_back(std::make_unique<Rectangle>(2.0, 3.0));

    Drawing copy = copyOf(original);
    dynamic_cast<Circle&>(*copy[0]).grow(2.0);  // the copy is independent of the original

    print("original:", original);
    print("copy, circle grown:", copy);

    const Shape& copiedRectangle = *copy[1];
    const orv::TypeInfo kind = typeid(copiedRectangle);
    std::printf("the copied rectangle is a %s\n",
                kind == typeid(Rectangle) ? "Rectangle, as it should be" : "something else");

    // Square forgot its own doClone(), so cloning one must fail: that failure is the point.
    const Square square(2.0);
    try {
        (void)square.clone();
    } catch (const std::logic_error& error) {
        std::printf("cloning a Square without its own doClone is refused, as expected: %s\n",
                    error.what());
        return 0;
    }
    std::printf("cloning a Square without its own doClone was accepted: that is a fault\n");
    return 1;
}
