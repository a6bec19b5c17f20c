// Start-up stand-in until the controller's process and IPC server exist.
int main()
{
    return 0;
}
