import './foundation/styles/tokens.css';
import './foundation/styles/base.css';
import './foundation/styles/components.css';
import { bootstrap } from './foundation/shell';
import './messaging/register';
import './community/register';
import './social/register';
import './voice/register';
import './desktop/register';

// Feature modules register with the shell by being imported above this line.
bootstrap(document.getElementById('root'));
