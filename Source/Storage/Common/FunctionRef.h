// A callable that is borrowed for the length of one call.
#pragma once

// Lets a virtual function take a lambda without allocating. It is for parameters only: it does not own the lambda.
template <typename Result>
class FunctionRef {
public:
    template <typename Function>
    FunctionRef(const Function& function)
        : m_Function(&function),
          m_Call([](const void* borrowed) -> Result { return (*static_cast<const Function*>(borrowed))(); }) {}

    Result operator()() const { return m_Call(m_Function); }

private:
    const void* m_Function;
    Result (*m_Call)(const void*);
};
