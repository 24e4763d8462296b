// Process entry. For now the program only starts and ends; the application shell comes next.
int main()
{
    return 0;
}
